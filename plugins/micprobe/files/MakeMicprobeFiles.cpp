// Makes the files that lie beside the device-test library, at build time:
//   MakeMicprobeFiles <folder> <sentences.txt>
// writes <folder>/sound/<n>.wav (each sentence spoken by espeak-ng), <folder>/pic/<n>.jpg (a card
// showing the sentence), <folder>/sound/ding.wav (the short signal before recording) and the
// form's pictures under <folder>/skin. Fails when a sentence does not speak for 3 to 10 seconds.
// Needs espeak-ng and the font "WenQuanYi Micro Hei".
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cmath>
#include <cstdio>

#include "platform/audiodevice/testing/TestWaves.h"

namespace {

constexpr double kShortest = 3.0, kLongest = 10.0;  // seconds a sample may speak
const char* kHei = "WenQuanYi Micro Hei";
// Shared palette: kInk for text, kPaper for page fills, kSky for the gradient top and the number
// disc, kLine for outlines.
const QColor kInk(0x23, 0x3A, 0x5E);
const QColor kPaper(0xF7, 0xF9, 0xFC);
const QColor kSky(0xCF, 0xE2, 0xF7);
const QColor kLine(0x8F, 0xA9, 0xC8);

// Set once in main from the first argument; every output path is built under it.
QString g_folder;
// Set by Fail and never cleared; main returns 1 when it is set.
bool g_failed = false;

// Reports without stopping, so a single run lists every problem and still writes what it can.
void Fail(const QString& what) {
    std::fprintf(stderr, "MakeMicprobeFiles: %s\n", qPrintable(what));
    g_failed = true;
}

// The name is relative to g_folder, and QImage::save picks the format from its suffix.
void Save(const QImage& image, const QString& name) {
    const QString path = g_folder + "/" + name;
    if (!image.save(path)) Fail("cannot write " + path);
}

QFont Font(int pixels, bool bold = false) {
    QFont font(kHei);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Transparent by default, so buttons, glyphs, icons and the meter keep their alpha; opaque
// pictures pass a fill.
QImage Canvas(int w, int h, const QColor& fill = Qt::transparent) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// The sample's sound: the sentence read slowly and clearly.
void Speak(int n, const QString& sentence) {
    const std::string path = (g_folder + QString("/sound/%1.wav").arg(n)).toStdString();
    // -s 120 slows the reading to 120 words per minute, and -w writes the WAV instead of playing
    // it; on failure the length check is skipped.
    if (!talvic::testing::RunProgram({"espeak-ng", "-v", "en-us", "-s", "120", "-w", path, sentence.toStdString()})) {
        Fail("espeak-ng failed on sentence " + QString::number(n));
        return;
    }
    double seconds = 0;
    talvic::testing::ReadSamples(path, nullptr, &seconds);
    if (seconds < kShortest || seconds > kLongest)
        Fail(QString("sentence %1 speaks for %2 s, not %3 to %4 s").arg(n).arg(seconds).arg(kShortest).arg(kLongest));
}

// The sample's picture (355 by 121, the form's picture area): the sentence on a card, as
// large as it fits.
void Card(int n, const QString& sentence) {
    QImage image = Canvas(355, 121, kPaper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kLine, 2));
    p.setBrush(Qt::white);
    // Inset by 2 so the 2-pixel outline is not clipped: 2 + 351 leaves 2 pixels on the right, and
    // 2 + 117 leaves 2 of 121 at the bottom.
    p.drawRoundedRect(QRectF(2, 2, 351, 117), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(kSky);
    p.drawEllipse(QRectF(10, 10, 26, 26));
    p.setPen(kInk);
    p.setFont(Font(14, true));
    p.drawText(QRectF(10, 10, 26, 26), Qt::AlignCenter, QString::number(n));
    // Starts at x 44, 8 pixels right of the number disc that ends at 10 + 26 = 36, and ends at
    // 344.
    const QRect text(44, 10, 300, 101);
    // Takes the largest size from 24 down to 10 whose word-wrapped box fits. If none fits, the
    // painter keeps the 14-pixel bold number font and the text may spill over.
    for (int pixels = 24; pixels >= 10; --pixels) {
        const QFont font = Font(pixels);
        const QRect needed = QFontMetrics(font).boundingRect(text, Qt::TextWordWrap | Qt::AlignCenter, sentence);
        if (needed.height() <= text.height() && needed.width() <= text.width()) {
            p.setFont(font);
            break;
        }
    }
    p.drawText(text, Qt::TextWordWrap | Qt::AlignCenter, sentence);
    p.end();
    // JPEG has no alpha, so the channel is dropped before saving.
    image.convertTo(QImage::Format_RGB32);
    Save(image, QString("pic/%1.jpg").arg(n));
}

// A short bell-like tone that fades out, so it ends without a click.
void Ding() {
    // 16000 is the sample rate, the same one used in the divisor below and in WriteWave.
    std::vector<int16_t> tone = talvic::testing::Tone(0.3, 1046.5, 16000, 14000);
    for (size_t i = 0; i < tone.size(); ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        // A 5 ms linear rise that reaches 1 at sample 80, times exp(-12 t), which is about 0.30 at
        // 0.1 s and 0.03 at 0.3 s.
        const double attack = std::min(1.0, t / 0.005);
        // Both factors are at most 1, so the product never leaves int16_t range.
        tone[i] = static_cast<int16_t>(tone[i] * attack * std::exp(-t * 12.0));
    }
    if (!talvic::testing::WriteWave((g_folder + "/sound/ding.wav").toStdString(), tone, 16000))
        Fail("cannot write sound/ding.wav");
}

void Backgrounds() {
    // One background per form page; the start page (mark 0) leaves centre and hintBox unused.
    struct TPage {
        const char* file;
        QColor accent;
        int mark;           // 0 none, 1 tick, 2 cross
        QPointF centre;     // of the result's caption on the page
        const char* hint;
        QRect hintBox;      // wholly inside the result's ellipse or wholly below it
    };
    // With the 130 by 58 ellipse: on the passed page, at the hint's middle row y 230 the ellipse
    // spans x 120 to 328, around the hint box's 124 to 324. On the failed page the ellipse ends at
    // y 213, above the box's top at 222.
    const TPage pages[] = {
        {"bg_start.png", QColor(0x3C, 0x78, 0xC8), 0, {}, "先听一遍句子，听到“叮”声后跟着读。", {}},
        // The finish button leaves no room below this ellipse: the hint goes under the caption.
        {"bg_passed.png", QColor(0x2E, 0x9E, 0x4F), 1, {224, 195}, "麦克风工作正常。", QRect(124, 218, 200, 24)},
        {"bg_failed.png", QColor(0xC8, 0x3C, 0x3C), 2, {176, 155}, "请检查麦克风是否连接好，然后重试。",
         QRect(0, 222, 558, 30)}};
    for (const TPage& page : pages) {
        // The same size as the form's background control imgBg1, 558 by 355.
        QImage image = Canvas(558, 355, kPaper);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 355);
        sky.setColorAt(0, kSky);
        sky.setColorAt(1, kPaper);
        p.fillRect(image.rect(), sky);
        // A 44-pixel accent title bar, with the title drawn over it in white.
        p.fillRect(QRect(0, 0, 558, 44), page.accent);
        p.setPen(Qt::white);
        p.setFont(Font(20, true));
        p.drawText(QRect(20, 0, 300, 44), Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8("麦克风试音"));
        p.setPen(kInk);
        p.setFont(Font(15));
        // The frame at 23,135 of 363 by 129 surrounds the form's picture area at 27,139 (355 by
        // 121) with 4 pixels to spare on each side.
        if (page.mark == 0) {
            p.drawText(QRect(27, 80, 400, 40), Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(page.hint));
            p.setPen(QPen(kLine, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(23, 135, 363, 129), 12, 12);
        } else {
            p.setPen(Qt::NoPen);
            // The accent at alpha 40 of 255, a light tint over the sky gradient.
            p.setBrush(QColor(page.accent.red(), page.accent.green(), page.accent.blue(), 40));
            p.drawEllipse(page.centre, 130, 58);
            p.setPen(QPen(page.accent, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath mark;
            // The mark is drawn 80 pixels left of the caption's centre, inside the ellipse's
            // 130-pixel half width.
            const QPointF at = page.centre - QPointF(80, 0);
            if (page.mark == 1) {
                mark.moveTo(at + QPointF(-18, 0));
                mark.lineTo(at + QPointF(-6, 14));
                mark.lineTo(at + QPointF(18, -16));
            } else {
                mark.moveTo(at + QPointF(-14, -14));
                mark.lineTo(at + QPointF(14, 14));
                mark.moveTo(at + QPointF(14, -14));
                mark.lineTo(at + QPointF(-14, 14));
            }
            p.drawPath(mark);
            p.setPen(kInk);
            p.drawText(page.hintBox, Qt::AlignCenter, QString::fromUtf8(page.hint));
        }
        p.end();
        // Drops the alpha, so the saved PNG is opaque.
        image.convertTo(QImage::Format_RGB32);
        Save(image, QString("skin/") + page.file);
    }
}

// A rounded button of 108 by 36 with its caption, in its up, hot and down looks.
void TextButton(const char* name, const char* caption, const QColor& colour) {
    // lighter(100) keeps the colour, 120 brightens it and 90 darkens it; the gradient top is 25
    // points lighter still. The down look moves the caption 1 pixel right and down so it looks
    // pressed.
    const struct {
        const char* look;
        int lighter;
        int shift;
    } looks[] = {{"up", 100, 0}, {"hot", 120, 0}, {"down", 90, 1}};
    for (const auto& look : looks) {
        QImage image = Canvas(108, 36);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient face(0, 0, 0, 36);
        face.setColorAt(0, colour.lighter(look.lighter + 25));
        face.setColorAt(1, colour.lighter(look.lighter));
        p.setPen(QPen(colour.darker(140), 1));
        p.setBrush(face);
        // The half-pixel offset puts the 1-pixel outline on pixel centres, so it stays sharp
        // inside 108 by 36.
        p.drawRoundedRect(QRectF(0.5, 0.5, 107, 35), 8, 8);
        p.setPen(Qt::white);
        p.setFont(Font(17, true));
        p.drawText(QRect(look.shift, look.shift, 108, 36), Qt::AlignCenter, QString::fromUtf8(caption));
        p.end();
        // For example, "start" gives skin/start_up.png, skin/start_hot.png and
        // skin/start_down.png.
        Save(image, QString("skin/%1_%2.png").arg(name, look.look));
    }
}

void CloseGlyph() {
    const struct {
        const char* look;
        QColor back;
    } looks[] = {{"up", QColor(0x8F, 0xA9, 0xC8)}, {"hot", QColor(0xD9, 0x53, 0x4F)}, {"down", QColor(0xA9, 0x3A, 0x36)}};
    for (const auto& look : looks) {
        QImage image = Canvas(19, 19);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(look.back);
        // A disc filling the 19 by 19 image, with the white cross drawn over it.
        p.drawEllipse(QRectF(0.5, 0.5, 18, 18));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(13, 13));
        p.drawLine(QPointF(13, 6), QPointF(6, 13));
        p.end();
        Save(image, QString("skin/close_%1.png").arg(look.look));
    }
}

void Icons() {
    // A speaker: a body rectangle, a cone and two sound arcs.
    QImage play = Canvas(27, 27);
    {
        QPainter p(&play);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1F, 0x5F, 0xD0));
        p.drawRect(QRectF(4, 10, 5, 7));
        QPainterPath cone;
        cone.moveTo(9, 10);
        cone.lineTo(15, 4);
        cone.lineTo(15, 23);
        cone.lineTo(9, 17);
        cone.closeSubpath();
        p.drawPath(cone);
        p.setPen(QPen(QColor(0x1F, 0x5F, 0xD0), 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt angles are in sixteenths of a degree, counter-clockwise from 3 o'clock, so each arc
        // runs from -60° to +60° and opens to the right.
        p.drawArc(QRectF(12, 8, 8, 11), -60 * 16, 120 * 16);
        p.drawArc(QRectF(12, 4, 13, 19), -60 * 16, 120 * 16);
    }
    Save(play, "skin/icon_play.png");

    QImage rec = Canvas(27, 27);
    {
        QPainter p(&rec);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor green(0x00, 0x80, 0x00);
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawRoundedRect(QRectF(9.5, 3, 8, 13), 4, 4);
        p.setPen(QPen(green, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Starting at 9 o'clock and sweeping 180° counter-clockwise traces the lower half, the
        // microphone's holder below the capsule.
        p.drawArc(QRectF(6, 6, 15, 14), 180 * 16, 180 * 16);
        p.drawLine(QPointF(13.5, 20), QPointF(13.5, 24));
        p.drawLine(QPointF(9, 24), QPointF(18, 24));
    }
    Save(rec, "skin/icon_rec.png");
}

// The volume meter (70 by 150): level steps from green at the bottom to red at the top, and
// the plain cover that hides the part above the level.
void Meter() {
    constexpr int kSteps = 12;
    // 150 / 12 = 12.5 pixels per step.
    constexpr double kStep = 150.0 / kSteps;
    QImage back = Canvas(70, 150);
    QImage cover = Canvas(70, 150);
    QPainter lit(&back), unlit(&cover);
    for (QPainter* p : {&lit, &unlit}) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
    }
    for (int i = 0; i < kSteps; ++i) {
        const double level = static_cast<double>(i) / (kSteps - 1);  // 0 bottom, 1 top
        // Step i spans 12.5 pixels, less 2 at each end: i = 0 gives y 139.5 to 148, and i = 11
        // gives y 2 to 10.5.
        const QRectF bar(12, 150 - (i + 1) * kStep + 2, 46, kStep - 4);
        // Hue goes from 0.33 (green) at the bottom step to 0 (red) at the top one.
        lit.setBrush(QColor::fromHsvF(0.33 * (1.0 - level), 0.8, 0.9));
        lit.drawRoundedRect(bar, 3, 3);
        // A little larger, so no edge of the lit bar shows around it.
        unlit.setBrush(QColor(0xDD, 0xE3, 0xEA));
        unlit.drawRoundedRect(bar.adjusted(-1, -1, 1, 1), 3, 3);
    }
    lit.end();
    unlit.end();
    Save(back, "skin/meter_back.png");
    Save(cover, "skin/meter_cover.png");
}

}  // namespace

int main(int argc, char** argv) {
    // Draws without a display unless the caller already chose a platform; the QGuiApplication is
    // needed before fonts and text can be used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Wrong usage returns 2; every other failure returns 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeMicprobeFiles <folder> <sentences.txt>\n");
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    // A folder that cannot be made is reported and the run goes on; saves into it then fail and
    // are reported too.
    for (const char* sub : {"pic", "sound", "skin"})
        if (!QDir().mkpath(g_folder + "/" + sub)) Fail(QString("cannot make ") + g_folder + "/" + sub);

    QFile list(QString::fromLocal8Bit(argv[2]));
    // Without the list nothing else can be made, so this is the one failure that returns at once.
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Fail("cannot read " + list.fileName());
        return 1;
    }
    QStringList sentences;
    QTextStream in(&list);
    // Lines are trimmed and blank ones skipped, so blank or space-only lines do not count as
    // sentences.
    while (!in.atEnd())
        if (const QString line = in.readLine().trimmed(); !line.isEmpty()) sentences << line;
    // A wrong count is reported but every listed sentence is still made: twelve lines give samples
    // 1 to 12 and exit code 1.
    if (sentences.size() != 10) Fail(QString("%1 sentences, 10 expected").arg(sentences.size()));
    // Sample files are numbered from 1, matching line order in the list.
    for (int n = 1; n <= sentences.size(); ++n) {
        Speak(n, sentences[n - 1]);
        Card(n, sentences[n - 1]);
    }
    Ding();
    Backgrounds();
    TextButton("start", "开始", QColor(0x2F, 0x7F, 0xD8));
    TextButton("finish", "完成", QColor(0x2E, 0x9E, 0x4F));
    TextButton("exit", "退出", QColor(0x7A, 0x86, 0x96));
    TextButton("retry", "重试", QColor(0xE0, 0x8A, 0x1E));
    CloseGlyph();
    Icons();
    Meter();
    return g_failed ? 1 : 0;
}
