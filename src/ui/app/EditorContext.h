#pragma once

#include <QString>
#include <QWidget>
#include <QPoint>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "ui/controls/ControlHost.h"
#include "core/link/WorkerState.h"
#include "core/model/DeviceImage.h"
#include "core/model/ParameterModel.h"
#include "core/model/TuneOwner.h"
#include "ui/dialogs/Dialogs.h"

namespace vantrel {

struct SkinControls;
class DisplayRefresh;

// Someone who has the amplifier play something other than the tune for a while (the live
// analysis playing one channel alone). It sees every update the editors send, after the update
// ran on the image and before its posts go, so that it can keep its own words in place and learn
// the tune's new ones; and it is told before the setups change as a whole.
class AmplifierBorrower {
public:
    enum class WholeChange { Store, LoadSetup, Reload };

    virtual ~AmplifierBorrower() = default;
    // Under the image lock: the update has changed `image` and posts `posts`.
    virtual void AfterUpdate(DeviceImage& image, const ImagePosts& posts) = 0;
    // Before a store, a setup switch or a reload is handed on.
    virtual void BeforeWholeChange(WholeChange change) = 0;
    // Puts the tune's words back into `image` where the borrower has its own (a copy of the
    // current image, to see whether the tune is unsaved).
    virtual void PutBackLent(DeviceImage& image) const = 0;
};

// Where the editors' changes go on their way to the amplifier. The window's implementation posts
// to the worker; tests record.
class EditSink {
public:
    using ImageUpdate = std::function<ImagePosts(DeviceImage&)>;

    virtual ~EditSink() = default;
    // The adaptor link is up and the amplifier is connected: edits are sent. Offline an edit
    // changes the model and the display only.
    virtual bool Online() const = 0;
    // Online: runs `update` on the current image, under the image lock, and posts every range
    // and level it returns. Offline: nothing.
    virtual void Send(const ImageUpdate& update) = 0;
    // Online: byte `channel` of the channel-assignment block, which travels with the next store.
    virtual void WriteChannelAssign(int channel, std::uint8_t mark) = 0;

    // Online: writes the marks of channels 1 to 4 and the noise killer into the worker and posts
    // the store of all four setups, which activates `activate` once stored. The request's number
    // comes back with the result (StoreFinished); nothing offline.
    virtual std::optional<std::uint32_t> Store(const ParameterModel& model,
                                               std::uint8_t activate) = 0;
    // Online: the amplifier plays setup `setup`.
    virtual void LoadSetup(int setup) = 0;
    // Online: downloads the amplifier's setups again.
    virtual void Reload() = 0;
    // The noise-killer byte (stored with the setups); online it is also sent at once.
    virtual void SetNoiseKiller(std::uint8_t value) = 0;
    // The current image differs from the one last stored in or read from the amplifier.
    virtual bool ImageUnsaved() const = 0;
    // The same for the current image changed by `tune` first (the words a borrower lent out put
    // back).
    virtual bool ImageUnsavedAs(const std::function<void(DeviceImage&)>& /*tune*/) const {
        return ImageUnsaved();
    }
    // The current image goes back to the stored one; online every setup that changed is sent, so
    // the amplifier plays what was stored.
    virtual void RevertImage() = 0;
    // Online: stores all four setups before the window closes and waits for the answer to this
    // very request. True when they were stored.
    virtual bool FinalStore(const ParameterModel& model) = 0;
    // The firmware update on demand, with the window's version record; only with the adaptor up.
    virtual void UpdateFirmware(const VersionRecord& version) = 0;
    // Offline: try the link to the amplifier again now.
    virtual void RetryLink() {}
    // Every edit posted has reached the amplifier (or given up): what it plays is the image.
    virtual bool EditsSettled() const { return true; }
    // Online: the edits posted go without waiting for their burst to rest.
    virtual void SendNow() {}
    // Who borrows the amplifier now (not owned; null: nobody).
    virtual void SetBorrower(AmplifierBorrower* /*borrower*/) {}
};

// The editors' questions and dialogs: what the window's tests answer.
using EditorHooks = DialogHooks;

// The window's table of control notifications: message number and control identifier to handler.
class HandlerTable {
public:
    using Handler = std::function<void(const ControlMessage&)>;

    void Add(std::uint32_t message, int id, Handler handler) {
        m_handlers[{message, id}] = std::move(handler);
    }
    // False when nothing handles the notification.
    bool Dispatch(const ControlMessage& message) const {
        const auto it = m_handlers.find({message.message, message.id});
        if (it == m_handlers.end()) return false;
        it->second(message);
        return true;
    }

private:
    std::map<std::pair<std::uint32_t, int>, Handler> m_handlers;
};

// What an editor sees of the window. Everything outlives the editors.
struct EditorContext {
    ParameterModel& model;
    SkinControls& controls;
    DisplayRefresh& refresh;
    EditSink& sink;
    const Dialogs& dialogs;
    TuneOwner& tune;
    // A line for the prompt.
    std::function<void(const QString&)> showPrompt;

    SetupRecord& Setup() { return model.CurrentSetup(); }
    int SetupIndex() const { return model.CurrentSetupIndex; }
    int ChannelCount() const { return EffectiveChannelCount(model); }
    // The EQ selection follows pair p (its GroupFlag bits become GroupEQFlag), and the labels and
    // curves show it.
    void SyncPair(int pair) const;
    // The model was replaced or another setup chosen: it is made fit to show (TuneOwner's
    // NormaliseCurrentSetup) and every control shows the current setup.
    void ShowTune() const;
    // Writes these marks into the amplifier's channel-assignment block (online).
    void SendMarks(const std::vector<MarkPost>& marks);
    void Warn(const QString& text, const QString& caption) const { dialogs.Warn(text, caption); }
    bool AskYesNo(const QString& text, const QString& caption) const {
        return dialogs.AskYesNo(text, caption);
    }
    void Prompt(const QString& text) const {
        if (showPrompt) showPrompt(text);
    }
    // After a change of whole setups: every setup's image is rebuilt from the model, and the
    // current one, which is the one playing, is sent whole with the levels of `levelChannels`.
    void SendCurrentSetup(const std::vector<int>& levelChannels);
    // The same with the levels of every image channel (a setup the amplifier takes whole).
    void SendWholeCurrentSetup();
    // After a change of the tune as a whole (an undo, the stored tune for comparison): the
    // amplifier gets what differs from `before`, the noise killer and the channel marks included.
    void SendChanges(const ParameterModel& before);
    // The model, the marks or the image differ from what the amplifier last stored or sent.
    bool Unsaved() const;
    // What the model holds now is what the amplifier holds.
    void MarkSaved();
    int PopupMenu(const std::vector<MenuItem>& items, QPoint screenPoint) const {
        return dialogs.PopupMenu(items, screenPoint);
    }
};

QString ToQString(const std::string& text);
// "CH 1, CH 3" for the 0-based channels 0 and 2.
QString ChannelListText(const std::vector<int>& channels);

}  // namespace vantrel
