#include "ui/app/EditorContext.h"

#include <string>

#include "ui/app/DisplayRefresh.h"

namespace vantrel {

void EditorContext::SyncPair(int pair) const {
    tune.SyncEqSelection(pair);
    refresh.ShowEqSelection(model.CurrentSetupIndex);
}

void EditorContext::ShowTune() const {
    tune.NormaliseCurrentSetup();
    refresh.RefreshSetupDisplay(model.CurrentSetupIndex);
}

void EditorContext::SendMarks(const std::vector<MarkPost>& marks) {
    for (const MarkPost& post : marks) sink.WriteChannelAssign(post.channel, post.mark);
}

void EditorContext::SendWholeCurrentSetup() {
    std::vector<int> levelChannels(static_cast<std::size_t>(ImageChannelCount(model)));
    for (std::size_t c = 0; c < levelChannels.size(); ++c) levelChannels[c] = static_cast<int>(c);
    SendCurrentSetup(levelChannels);
}

void EditorContext::SendCurrentSetup(const std::vector<int>& levelChannels) {
    const int current = SetupIndex();
    sink.Send([&](DeviceImage& image) {
        ImagePosts posts;
        for (int s = 0; s < kSetupCount; ++s) {
            ImagePosts rebuilt = RebuildSetupImage(image, model, s);
            if (s == current) posts.Append(rebuilt);
        }
        for (const int c : levelChannels) {
            if (auto level = UpdateLevel(image, model, current, c)) posts.AddLevel(*level);
        }
        return posts;
    });
}

void EditorContext::SendChanges(const ParameterModel& before) {
    sink.Send([&](DeviceImage& image) { return UpdateTuneChange(image, before, model); });
    if (before.ANS != model.ANS) sink.SetNoiseKiller(model.ANS);
    SendMarks(tune.MarkChanges(before));
}

bool EditorContext::Unsaved() const { return tune.Unsaved() || sink.ImageUnsaved(); }

void EditorContext::MarkSaved() { tune.MarkSaved(); }

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

QString ChannelListText(const std::vector<int>& channels) {
    QString text;
    for (const int c : channels)
        text += (text.isEmpty() ? "CH " : ", CH ") + QString::number(c + 1);
    return text;
}

}  // namespace vantrel
