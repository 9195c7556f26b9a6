#include "plot/ViewPicture.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <cstdio>
#include <memory>

#include "plot/ViewPlot.h"

namespace vantrel {

namespace {

// Qt's notes about the session it runs in (no runtime folder for a script's user, fonts) say
// nothing about the picture; only its errors reach standard error.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}

// Text needs a running application; a program without one (the command line) gets one on the
// offscreen platform, made once and kept.
void EnsureApplication() {
    if (QGuiApplication::instance() != nullptr) return;
    qInstallMessageHandler(QuietMessages);
    static int argc = 3;
    static char name[] = "vantrel-cli";
    static char option[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    static std::unique_ptr<QGuiApplication> application =
        std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

std::string SaveViewPicture(const ViewPicture& picture, const std::filesystem::path& png) {
    if (picture.Width < 100 || picture.Height < 100 || picture.Width > 8000 ||
        picture.Height > 8000) {
        return "the picture must be 100..8000 pixels wide and high";
    }
    EnsureApplication();
    const PlotScene scene =
        ComputeScene({picture.Measurements}, {}, picture.Kind, picture.Options, picture.Dips);
    if (const auto nothing = NothingToDraw(scene)) return nothing->toStdString();
    QImage image(picture.Width, picture.Height, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        PaintScene(painter, QRectF(image.rect()), scene, DefaultAxes(scene));
    }
    const QString path = QFile::decodeName(png.string().c_str());
    QImageWriter writer(path, "png");
    if (!writer.write(image)) {
        return "cannot write " + png.string() + ": " + writer.errorString().toStdString();
    }
    return {};
}

}  // namespace vantrel
