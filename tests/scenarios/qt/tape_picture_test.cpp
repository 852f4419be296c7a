// qelhost tape --png: the picture of the last documents, measured coarsely:
// its width holds the printer's columns in the receipt font, and a tear line
// lies between two documents.
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <filesystem>
#include <string>

#include "../scenario_support.h"
#include "commands.h"
#include "documents.h"
#include "tape_picture.h"

namespace qel::host::scenario {
namespace {

class TapePicture : public HostDataTest {};

// Bands of rows that are mostly the tear line's colour.
int TearLines(const QImage& image) {
  const QRgb tear = 0xFF000000u | kTapeTearColour;
  int bands = 0;
  bool inBand = false;
  for (int y = 0; y < image.height(); ++y) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == tear;
    const bool tearRow = count > image.width() / 2;
    bands += tearRow && !inBand;
    inBand = tearRow;
  }
  return bands;
}

// The pixel width of one column of the receipt font.
int ColumnWidth() {
  char name[] = "test", platformOption[] = "-platform", offscreen[] = "offscreen";
  char* argv[] = {name, platformOption, offscreen, nullptr};
  int argc = 3;
  QGuiApplication application(argc, argv);
  QFont font(QString::fromUtf8(kTapeFontFamily));
  font.setPixelSize(kTapeFontPixels);
  return QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
}

TEST_F(TapePicture, ThePrintersColumnsWideWithATearLineBetweenTwoDocuments) {
  OpenFirstShift();
  for (const char* name : {"Чай", "Кофе"}) {
    ReceiptArguments sale;
    sale.goods = {name, "1x10"};
    ASSERT_EQ(Run([&](Host& host) { return Receipt(host, kDocSale, sale); }).status, 0);
  }
  const int expectedWidth = 2 * kTapeMargin + kTapeColumns * ColumnWidth();
  int lastHeight = 0;
  for (int last : {1, 2, 3}) {
    const std::string png = (data_ / ("last" + std::to_string(last) + ".png")).string();
    const RunResult r = Run([&](Host& host) { return Tape(host, last, png); });
    ASSERT_EQ(r.status, 0) << r.out;
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(png), "PNG")) << png;
    EXPECT_EQ(image.width(), expectedWidth) << last;
    EXPECT_EQ(TearLines(image), last - 1) << last;
    EXPECT_GT(image.height(), lastHeight) << last;
    lastHeight = image.height();
  }
}

TEST_F(TapePicture, AFileThatCannotBeWrittenFails) {
  OpenFirstShift();
  const std::string png = (data_ / "no-such-folder" / "tape.png").string();
  const RunResult r = Run([&](Host& host) { return Tape(host, 1, png); });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qel::host::scenario
