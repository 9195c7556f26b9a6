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

// Where the tune and the window's commands go on their way to the amplifier. The window's
// implementation posts to the worker; tests record.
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

    // Online: posts the store of `tune`'s four setups, with its channel marks and noise killer,
    // which activates `activate` once stored. The request's number comes back with the result
    // (StoreFinished); nothing offline.
    virtual std::optional<std::uint32_t> Store(const ParameterModel& tune,
                                               std::uint8_t activate) = 0;
    // Online: the amplifier plays setup `setup`.
    virtual void LoadSetup(int setup) = 0;
    // Online: downloads the amplifier's setups again.
    virtual void Reload() = 0;
    // Online: the noise killer goes to the amplifier at once.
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
    virtual bool FinalStore(const ParameterModel& tune) = 0;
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

// The undo source of a control notification: one control's burst is one step.
std::uint64_t SourceOf(const ControlMessage& message);

// What an editor sees of the window: the tune (read, and changed only through Edit), the view's
// own state, the worker's commands, the dialogs and the prompt. The controls are each editor's
// own. Everything outlives the editors.
struct EditorContext {
    TuneOwner& tune;
    DisplayRefresh& refresh;
    EditSink& sink;
    const Dialogs& dialogs;
    // A line for the prompt.
    std::function<void(const QString&)> showPrompt;
    // The control whose notification is being handled: what its handler changes is one undo
    // step (or grows the step of its burst).
    std::uint64_t source = 0;

    const ParameterModel& Model() const { return tune.Model(); }
    const SetupRecord& Setup() const { return tune.Model().CurrentSetup(); }
    int SetupIndex() const { return tune.Model().CurrentSetupIndex; }
    int ChannelCount() const { return EffectiveChannelCount(tune.Model()); }
    // `next` becomes the tune, as an edit of the control being handled; the amplifier gets it as
    // `send` says and the display shows it.
    void Edit(const ParameterModel& next, TuneSend send = {}) const {
        tune.Edit(next, {source, false}, std::move(send));
    }
    // Every control shows the tune again: a click that changed nothing leaves no control flipped.
    void ShowTune() const;
    void Warn(const QString& text, const QString& caption) const { dialogs.Warn(text, caption); }
    bool AskYesNo(const QString& text, const QString& caption) const {
        return dialogs.AskYesNo(text, caption);
    }
    void Prompt(const QString& text) const {
        if (showPrompt) showPrompt(text);
    }
    // The model, the marks or the image differ from what the amplifier last stored or sent.
    bool Unsaved() const;
    int PopupMenu(const std::vector<MenuItem>& items, QPoint screenPoint) const {
        return dialogs.PopupMenu(items, screenPoint);
    }
};

QString ToQString(const std::string& text);
// "CH 1, CH 3" for the 0-based channels 0 and 2.
QString ChannelListText(const std::vector<int>& channels);

}  // namespace vantrel
