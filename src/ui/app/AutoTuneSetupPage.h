#pragma once

// The first step of guided tuning: what to tune and how to measure it, with a level check that
// plays one short sweep before anything long is played.

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "core/autoeq/Targets.h"
#include "core/measure/MeasurementRun.h"
#include "core/model/ParameterModel.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace vantrel {

inline constexpr int kDefaultTunePositions = 5;
inline constexpr int kMaxTunePositions = 12;

// What the set-up asks for.
struct AutoTuneChoices {
    std::vector<int> channels;  // 0-based, ascending
    int positions = kDefaultTunePositions;
    TargetKind target = TargetKind::Car;
    std::string sink;    // empty: the server's default
    std::string source;  // empty: the server's default
    bool bypassEq = true;
    MeasureSettings settings;
    ChannelMap map;
};

class AutoTuneSetupPage : public QWidget {
public:
    // The channels offered are the first `imageChannels` of `model`, named by their marks; those
    // marked are ticked (all when none is). `devices` fill the device boxes.
    AutoTuneSetupPage(const ParameterModel& model, int imageChannels,
                      const std::vector<AudioDevice>& devices, QWidget* parent = nullptr);

    AutoTuneChoices Choices() const;
    // Shows choices made before; a device no longer offered stays at the server's default.
    void SetChoices(const AutoTuneChoices& choices);
    // Empty when the choices can be measured with, else what is wrong.
    QString Problem() const;
    // Shows the level check's figures (or why it failed).
    void ShowLevelCheck(const QString& text, bool good);

    QListWidget* ChannelList() const { return m_channels; }
    QSpinBox* PositionsBox() const { return m_positions; }
    QComboBox* TargetBox() const { return m_target; }
    QComboBox* SinkBox() const { return m_sink; }
    QComboBox* SourceBox() const { return m_source; }
    QComboBox* LengthBox() const { return m_length; }
    QDoubleSpinBox* LevelBox() const { return m_level; }
    QComboBox* EqBox() const { return m_eq; }
    QComboBox* LoopbackBox() const { return m_loopback; }
    QPushButton* LevelCheckButton() const { return m_check; }
    QLabel* LevelCheckLabel() const { return m_checkText; }

private:
    QListWidget* m_channels = nullptr;
    QSpinBox* m_positions = nullptr;
    QComboBox* m_target = nullptr;
    QComboBox* m_sink = nullptr;
    QComboBox* m_source = nullptr;
    QComboBox* m_length = nullptr;
    QDoubleSpinBox* m_level = nullptr;
    QComboBox* m_eq = nullptr;
    QComboBox* m_loopback = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_checkText = nullptr;
};

// "CH 1 FL Tweeter", or "CH 1" for a channel without a mark.
QString ChannelMarkName(const ParameterModel& model, int channel);
// "Default" (the server's, as an empty id), then the inputs or the outputs among `devices`.
void FillDevices(QComboBox* box, const std::vector<AudioDevice>& devices, bool input);

}  // namespace vantrel
