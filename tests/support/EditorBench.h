#pragma once

// One editor on its own: the default skin's controls on a plain widget, a tune owner, the display
// refresh, a recording sink and answered dialogs. The controls report to the widget, which hands
// every notification to the editor's handlers, as the window's table would; no window, no worker.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <memory>

#include "core/model/TuneOwner.h"
#include "support/EditorFixture.h"
#include "support/TuneOwnerAccess.h"
#include "ui/app/DisplayRefresh.h"
#include "ui/app/EditorContext.h"
#include "ui/app/TuneRelay.h"
#include "ui/controls/ControlHost.h"
#include "ui/controls/PictureCache.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/skin/SkinReader.h"
#include "ui/window/SkinLayout.h"

namespace vantrel::test {

class EditorHost : public QWidget, public ControlHost {
public:
    void OnControlMessage(const ControlMessage& message) override { table.Dispatch(message); }
    HandlerTable table;
};

class EditorBench : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path data = VANTREL_BUILD_DATA_DIR;
        ASSERT_TRUE(std::filesystem::exists(data / "PNGRes" / "Res.Pic")) << "no skin in " << data;
        SetPictureFolder(QString::fromStdString(data.string()));
        skin = std::make_unique<SkinReader>(SkinReader::LoadFromDataFolder(data));
        ParameterModel& model = Model();
        InitSetups(model);
        controls = CreateSkinControls(&host, *skin, &model.Setups[0]);
        refresh = std::make_unique<DisplayRefresh>(controls, model);
        for (int s = 0; s < kSetupCount; ++s) RebuildSetupImage(sink.image, model, s);
        sink.stored = sink.image;
        tune.MarkSaved();
        relay = std::make_unique<TuneRelay>(sink, *refresh);
        tune.Follow(relay.get());
        ctx = std::make_unique<EditorContext>(
            EditorContext{tune, *refresh, sink, dialogs,
                          [this](const QString& text) { prompts.push_back(text); }});
        refresh->RefreshSetupDisplay(0);
        host.show();
    }
    void TearDown() override {
        tune.Follow(nullptr);
        SetPictureFolder({});
    }

    ParameterModel& Model() { return TuneOwnerAccess::Model(tune); }

    std::unique_ptr<SkinReader> skin;
    EditorHost host;
    TuneOwner tune;
    SkinControls controls;
    std::unique_ptr<DisplayRefresh> refresh;
    std::unique_ptr<TuneRelay> relay;
    RecordingEditSink sink;
    DialogHooks hooks;
    Dialogs dialogs{&host, hooks};
    std::unique_ptr<EditorContext> ctx;
    std::vector<QString> prompts;
};

}  // namespace vantrel::test
