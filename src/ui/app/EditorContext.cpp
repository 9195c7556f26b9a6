/*
 * Out-of-line helpers of the editor context: the undo-source key of a notification, redisplay of
 * the tune, the unsaved test, and the channel-list text.
 */
#include "ui/app/EditorContext.h"

#include <string>

#include "ui/app/DisplayRefresh.h"

namespace vantrel {

std::uint64_t SourceOf(const ControlMessage& message) {
    // The message number goes in the high 32 bits and the id in the low 32. The cast through
    // uint32 keeps a negative id from sign-extending into the message half: message 0x111 with id
    // 5 gives 0x0000011100000005.
    return (std::uint64_t{message.message} << 32) | static_cast<std::uint32_t>(message.id);
}

void EditorContext::ShowTune() const { refresh.RefreshSetupDisplay(SetupIndex()); }

bool EditorContext::Unsaved() const { return tune.Unsaved() || sink.ImageUnsaved(); }

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

QString ChannelListText(const std::vector<int>& channels) {
    QString text;
    // An empty list gives an empty string.
    for (const int c : channels)
        text += (text.isEmpty() ? "CH " : ", CH ") + QString::number(c + 1);
    return text;
}

}  // namespace vantrel
