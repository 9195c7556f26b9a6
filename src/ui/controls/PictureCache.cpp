/*
 * Keeps one process-wide, mutex-guarded cache of pictures decoded from files under a data folder.
 * A second cache holds tinted copies made with a 5x5 colour matrix. Toned loads go through the
 * plain load first, then tint the result and cache it per path and tone. Setting the folder
 * empties both caches, because their keys are full paths.
 */
#include "ui/controls/PictureCache.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <algorithm>

namespace vantrel {

namespace {

struct Cache {
    QMutex mutex;
    QString folder;
    QHash<QString, QImage> pictures;
    QHash<QString, QImage> toned;  // key: full path, a newline, the tone number
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

// Caller holds the cache's mutex.
QString FullPath(const Cache& cache, const QString& storedPath) {
    QString relative = storedPath;
    // Backslashes become forward slashes before the path is joined, so a\b.png under folder F
    // becomes F/a/b.png.
    relative.replace('\\', '/');
    return cache.folder.isEmpty() ? QDir::cleanPath(relative)
                                  : QDir(cache.folder).filePath(relative);
}

ColorMatrix MatrixFor(PictureTone tone) {
    switch (tone) {
        case PictureTone::Bright:
            return BrightenMatrix();
        case PictureTone::DimmedGrey:
            return DimmedGreyMatrix();
        case PictureTone::Grey:
            return GreyMatrix();
        case PictureTone::Plain:
            break;
    }
    // Plain, and any value outside the listed tones, gets the identity matrix: every channel
    // passes through unchanged and the offset row adds nothing.
    return ColorMatrix{
        {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}};
}

// For example, a channel of 0.5 gives 127.5, which rounds to 128.
int ToByte(float value) { return qRound(std::clamp(value, 0.0f, 1.0f) * 255.0f); }

}  // namespace

void SetPictureFolder(const QString& dataFolder) {
    Cache& cache = TheCache();
    QMutexLocker lock(&cache.mutex);
    cache.folder = dataFolder;
    cache.pictures.clear();
    cache.toned.clear();
}

void ClearPictureCache() {
    Cache& cache = TheCache();
    QMutexLocker lock(&cache.mutex);
    cache.pictures.clear();
    cache.toned.clear();
}

QImage LoadPicture(const QString& storedPath) {
    if (storedPath.isEmpty()) return {};
    Cache& cache = TheCache();
    QMutexLocker lock(&cache.mutex);
    const QString path = FullPath(cache, storedPath);
    auto it = cache.pictures.constFind(path);
    // A failed decode is cached as a null image, so a missing file is not read again until the
    // cache is cleared.
    if (it != cache.pictures.constEnd()) return *it;
    QImage image(path);
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    cache.pictures.insert(path, image);
    return image;
}

QImage LoadPicture(const QString& storedPath, PictureTone tone) {
    // The plain load takes and releases the lock itself before this function locks again.
    const QImage plain = LoadPicture(storedPath);
    if (tone == PictureTone::Plain || plain.isNull()) return plain;
    Cache& cache = TheCache();
    QMutexLocker lock(&cache.mutex);
    const QString key = FullPath(cache, storedPath) + '\n' + QString::number(int(tone));
    auto it = cache.toned.constFind(key);
    if (it != cache.toned.constEnd()) return *it;
    const QImage image = ApplyColorMatrix(plain, MatrixFor(tone));
    cache.toned.insert(key, image);
    return image;
}

ColorMatrix BrightenMatrix() {
    // Each colour is scaled by 1.05 and gains 0.05 from the offset row, while alpha is kept. A
    // channel of 0.5 becomes 0.575, which is 147 of 255.
    return ColorMatrix{{{1.05f, 0, 0, 0, 0},
                        {0, 1.05f, 0, 0, 0},
                        {0, 0, 1.05f, 0, 0},
                        {0, 0, 0, 1, 0},
                        {0.05f, 0.05f, 0.05f, 0, 1}}};
}

ColorMatrix DimmedGreyMatrix() {
    // The weights are half of GreyMatrix's, so white becomes 0.5, which is 128.
    return ColorMatrix{{{0.15f, 0.15f, 0.15f, 0, 0},
                        {0.295f, 0.295f, 0.295f, 0, 0},
                        {0.055f, 0.055f, 0.055f, 0, 0},
                        {0, 0, 0, 1, 0},
                        {0, 0, 0, 0, 1}}};
}

ColorMatrix GreyMatrix() {
    // Every colour output gets 0.3 R + 0.59 G + 0.11 B, so the picture turns grey. Pure red
    // becomes 0.3, which is 77.
    return ColorMatrix{{{0.3f, 0.3f, 0.3f, 0, 0},
                        {0.59f, 0.59f, 0.59f, 0, 0},
                        {0.11f, 0.11f, 0.11f, 0, 0},
                        {0, 0, 0, 1, 0},
                        {0, 0, 0, 0, 1}}};
}

QImage ApplyColorMatrix(const QImage& picture, const ColorMatrix& matrix) {
    if (picture.isNull()) return {};
    // The matrix works on straight colours; premultiplied ones would darken translucent edges.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const auto& m = matrix.m;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const float in[4] = {float(qRed(pixel)) / 255.0f, float(qGreen(pixel)) / 255.0f,
                                 float(qBlue(pixel)) / 255.0f, float(qAlpha(pixel)) / 255.0f};
            int out[4];
            for (int column = 0; column < 4; ++column) {
                // Row 4 is an offset, and rows 0..3 weight the input red, green, blue and alpha.
                // So output c = m[4][c] + the sum of in[r] * m[r][c].
                float sum = m[4][column];
                for (int row = 0; row < 4; ++row) sum += in[row] * m[row][column];
                out[column] = ToByte(sum);
            }
            line[x] = qRgba(out[0], out[1], out[2], out[3]);
        }
    }
    // The straight results are premultiplied here to match the format of the plain cache.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace vantrel
