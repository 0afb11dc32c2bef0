/*
 * Saves what a device context shows as a BMP file, and can write a PNG copy beside it.
 * SaveScreenCapture copies the area into an off-screen bitmap through a memory context, then
 * releases the context. It writes the bitmap's image as 24-bit RGB through a QSaveFile.
 * SavePngBeside reads that BMP back and writes the PNG the same way.
 */
#include "app/ScreenCapture.h"

#include <QImage>
#include <QSaveFile>
#include <QString>

#include "platform/Paths.h"
#include "platform/gui/DeviceContext.h"

bool SaveScreenCapture(CDC* dc, int width, int height, const std::string& fileName)
{
    if (dc == nullptr || width <= 0 || height <= 0)
        return false;
    CBitmap bitmap; // outlives the context that paints on it
    CDC memory;
    if (!memory.CreateCompatibleDC(dc) || !bitmap.CreateCompatibleBitmap(dc, width, height))
        return false;
    CBitmap* previous = memory.SelectObject(&bitmap);
    bool copied = memory.BitBlt(0, 0, width, height, dc, 0, 0, SRCCOPY);
    // The previous bitmap is selected back before the context is deleted, so the bitmap is no
    // longer held by it when its image is read below.
    memory.SelectObject(previous);
    memory.DeleteDC();
    const std::string path = MapPath(fileName);
    if (!copied || path.empty() || bitmap.Image() == nullptr || !CreateFolderFor(fileName))
        return false;
    // Written beside and then moved into place: a short write never leaves a file that
    // looks whole.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || !bitmap.Image()->convertToFormat(QImage::Format_RGB888).save(&file, "BMP"))
        return false;
    return file.commit();
}

bool SavePngBeside(const std::string& bitmapFileName)
{
    const std::string path = MapPath(bitmapFileName);
    // The last four characters are taken as the extension to replace: for example, "cap.bmp"
    // becomes "cap.png".
    if (path.size() < 4)
        return false;
    QImage image(QString::fromStdString(path), "BMP");
    if (image.isNull())
        return false;
    QSaveFile file(QString::fromStdString(path.substr(0, path.size() - 4) + ".png"));
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}
