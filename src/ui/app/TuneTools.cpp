/*
 * Undo, redo, the A/B comparison and time alignment, all working on the tune owner in the shared
 * EditorContext and sending the amplifier what changed through its sink. BeforeMessage, Undo, Redo
 * and AlignTime first call LeaveCompare, so the amplifier plays the edits again before the tune is
 * changed or walked. m_compared is the only state of its own: the tune sent while the stored setup
 * plays, which leaving sends back from.
 */
#include "ui/app/TuneTools.h"

#include "core/model/TimeAlignment.h"

namespace vantrel {

TuneTools::TuneTools(EditorContext& ctx, std::function<void(bool)> showComparing)
    : clock(ctx.tune.clock), m_ctx(ctx), m_showComparing(std::move(showComparing)) {}

void TuneTools::BeforeMessage(const ControlMessage& message) {
    LeaveCompare();
    // Recorded after leaving the comparison, so that the handler's change is counted in the undo
    // step of this control's source.
    m_ctx.source = SourceOf(message);
}

void TuneTools::Restart() {
    m_ctx.tune.RestartHistory();
    // DropCompare rather than LeaveCompare: nothing is sent back, because the tune now is what the
    // amplifier holds.
    DropCompare();
}

bool TuneTools::Undo() { return Walk(true); }

bool TuneTools::Redo() { return Walk(false); }

bool TuneTools::Walk(bool back) {
    LeaveCompare();
    // Kept so that a step that switched the shown setup is noticed and the amplifier is told to
    // load the setup it returned to.
    const int shownBefore = m_ctx.SetupIndex();
    const bool done = back ? m_ctx.tune.Undo() : m_ctx.tune.Redo();
    if (!done) {
        m_ctx.Prompt(back ? QStringLiteral("Nothing to undo.")
                          : QStringLiteral("Nothing to redo."));
        return false;
    }
    // A step that changed the setup shown (an opened preset) went back to the setup before it,
    // which the amplifier plays again.
    if (m_ctx.SetupIndex() != shownBefore) m_ctx.sink.LoadSetup(m_ctx.SetupIndex());
    m_ctx.Prompt(
        back ? QStringLiteral("Undone; %1 more step(s) to undo.").arg(History().UndoCount())
             : QStringLiteral("Redone; %1 more step(s) to redo.").arg(History().RedoCount()));
    return true;
}

void TuneTools::ToggleCompare() {
    if (m_compared) {
        LeaveCompare();
        return;
    }
    if (!m_ctx.sink.Online()) {
        m_ctx.Prompt(QStringLiteral("A/B needs the amplifier: connect first."));
        return;
    }
    // The worker reads the image for a store; the stored setup must not be what it reads.
    if (m_ctx.tune.Pending()) {
        m_ctx.Prompt(QStringLiteral("A/B waits for the store to finish."));
        return;
    }
    ParameterModel stored = m_ctx.Model();
    // Only the shown setup is swapped for its saved copy: with setup 2 shown, `stored` differs
    // from the edits in Setups[2] alone, so the amplifier gets just that setup's differences.
    const auto s = static_cast<std::size_t>(m_ctx.SetupIndex());
    stored.Setups[s] = m_ctx.tune.Saved().setups[s];
    m_ctx.sink.Send(
        [&](DeviceImage& image) { return UpdateTuneChange(image, m_ctx.Model(), stored); });
    m_compared = std::move(stored);
    if (m_showComparing) m_showComparing(true);
    m_ctx.Prompt(QStringLiteral("B: the stored setup %1 plays. Press B again for your edits.")
                     .arg(m_ctx.SetupIndex() + 1));
}

void TuneTools::LeaveCompare() {
    if (!m_compared) return;
    // Moved to a local first; the send then goes from the compared tune back to the window's model
    // before DropCompare clears the optional.
    const ParameterModel compared = std::move(*m_compared);
    m_ctx.sink.Send(
        [&](DeviceImage& image) { return UpdateTuneChange(image, compared, m_ctx.Model()); });
    DropCompare();
    m_ctx.Prompt(QStringLiteral("A: your edits play."));
}

void TuneTools::DropCompare() {
    if (!m_compared) return;
    m_compared.reset();
    if (m_showComparing) m_showComparing(false);
}

void TuneTools::AlignTime() {
    LeaveCompare();
    // A bridged amplifier plays one channel on both outputs: there is nothing to align.
    if (IsBridged(m_ctx.Model())) {
        m_ctx.Warn(QStringLiteral("Time alignment needs two channels or more."),
                   QStringLiteral("Time alignment"));
        return;
    }
    const int count = m_ctx.ChannelCount();
    const auto distances =
        m_ctx.dialogs.AskDistances(m_ctx.Setup().Distance, count, m_ctx.Model().MarkIndex);
    if (!distances) return;

    ParameterModel next = m_ctx.Model();
    SetupRecord& setup = next.CurrentSetup();
    setup.Distance = *distances;
    const Alignment alignment = AlignDelays(setup.Distance, count);
    // Channels whose delay section was off get it switched on by the alignment; their trims are
    // dropped to 0 dB and reported below.
    const std::vector<int> trimDropped = ApplyAlignment(setup, alignment);
    // Committed under the window's alignment source, so the new distances and delays are one
    // undoable edit.
    m_ctx.tune.Edit(next, {kAlignSource, true});

    QString notes;
    if (!alignment.limited.empty()) {
        notes += ChannelListText(alignment.limited) +
                 QStringLiteral(
                     ": more than 680 cm nearer than the farthest speaker, the delay "
                     "stops at 20 ms.\n");
    }
    if (!trimDropped.empty()) {
        notes += ChannelListText(trimDropped) +
                 QStringLiteral(
                     ": the delay section is now on; its trim, unheard while it was "
                     "off, is 0 dB.\n");
    }
    // trimmed() removes the last line's newline; with no limited or trim-dropped channels no
    // warning is shown.
    if (!notes.isEmpty()) m_ctx.Warn(notes.trimmed(), QStringLiteral("Time alignment"));
    m_ctx.Prompt(QStringLiteral("Delays set from the distances."));
}

}  // namespace vantrel
