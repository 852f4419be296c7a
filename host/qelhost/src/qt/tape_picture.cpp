// Tape pictures with Qt's painter on an image, no screen: a GUI application
// on the offscreen platform exists only while one picture is drawn.
#include "tape_picture.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <iostream>
#include <memory>

namespace qel::host {
namespace {

constexpr QRgb kPaper = 0xFFFFFFFFu;
constexpr QRgb kInk = 0xFF1E1E1Eu;
constexpr QRgb kEdge = 0xFFD4D4D4u;  // the strip's edge, seen on a white page

// Draws a tear line across the paper: short dashes in the middle of its band.
void DrawTear(QPainter& painter, int top, int width) {
  constexpr int kDash = 8, kGap = 4, kThickness = 2;
  const QColor colour(QRgb(0xFF000000u | kTapeTearColour));
  const int y = top + (kTapeTearHeight - kThickness) / 2;
  for (int x = 0; x < width; x += kDash + kGap) painter.fillRect(x, y, kDash, kThickness, colour);
}

void QuietUnlessCritical(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << "qt: " << message.toStdString() << std::endl;
}

}  // namespace

bool WriteTapePicture(const std::vector<TapeLines>& documents, const std::string& pngFile, std::string* error) {
  // Qt's notes on the way (no runtime directory, the thread it runs on) are
  // not for the person who asked for a picture.
  const QtMessageHandler previous = qInstallMessageHandler(QuietUnlessCritical);
  struct Restore {
    QtMessageHandler handler;
    ~Restore() { qInstallMessageHandler(handler); }
  } restore{previous};
  // The application takes the options it knows out of argv: fresh ones each time.
  char name[] = "qelhost", platformOption[] = "-platform", offscreen[] = "offscreen";
  char* argv[] = {name, platformOption, offscreen, nullptr};
  int argc = 3;
  std::unique_ptr<QGuiApplication> application;
  if (!QGuiApplication::instance()) application = std::make_unique<QGuiApplication>(argc, argv);

  QFont font(QString::fromUtf8(kTapeFontFamily));
  font.setPixelSize(kTapeFontPixels);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  if (!QFontInfo(font).fixedPitch()) {
    *error = std::string("no monospaced font found (") + kTapeFontFamily + ", Debian's fonts-dejavu-core)";
    return false;
  }
  const QFontMetrics metrics(font);
  const int column = metrics.horizontalAdvance(QLatin1Char('0'));
  const int line = metrics.lineSpacing();

  int rows = 0;
  for (const TapeLines& document : documents) rows += static_cast<int>(document.size());
  const int tears = documents.empty() ? 0 : static_cast<int>(documents.size()) - 1;
  const int width = 2 * kTapeMargin + kTapeColumns * column;
  const int height = 2 * kTapeMargin + rows * line + tears * kTapeTearHeight;

  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) {
    *error = "a picture of " + std::to_string(documents.size()) + " documents is too large; draw fewer with --last";
    return false;
  }
  image.fill(kPaper);
  {
    QPainter painter(&image);
    painter.setPen(QColor(kEdge));
    painter.drawRect(0, 0, width - 1, height - 1);
    painter.setFont(font);
    painter.setPen(QColor(kInk));
    int y = kTapeMargin;
    for (size_t d = 0; d < documents.size(); ++d) {
      if (d > 0) {
        DrawTear(painter, y, width);
        y += kTapeTearHeight;
      }
      for (const std::string& text : documents[d]) {
        // Monospaced: character n starts at column n, Cyrillic included.
        painter.drawText(kTapeMargin, y + metrics.ascent(), QString::fromUtf8(text.data(), qsizetype(text.size())));
        y += line;
      }
    }
  }
  if (!image.save(QString::fromUtf8(pngFile.data(), qsizetype(pngFile.size())), "PNG")) {
    *error = "cannot write " + pngFile;
    return false;
  }
  return true;
}

}  // namespace qel::host
