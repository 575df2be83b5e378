// Paints the window's and the splash's pictures into a folder (the PNG files beside this file):
//   cmake --build build --target shell_paint_pictures
//   QT_QPA_PLATFORM=offscreen build/bin/shell_paint_pictures app/shell/pictures
// Needs the fonts "DejaVu Serif" and "WenQuanYi Micro Hei".
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

// Shared palette: kInk fills the window and is the dark end of the splash gradient, kGold draws
// titles, rules, borders and the microphone, kSand the secondary texts, kLine the thin outlines.
const QColor kInk(0x1B, 0x14, 0x0A);        // the window's colour
const QColor kGold(0xF1, 0xB8, 0x70);       // the volume panel's colour
const QColor kSand(0xD8, 0xC4, 0xA0);
const QColor kLine(0x6B, 0x4F, 0x2A);
// Family names handed to Font(); when a family is not installed Qt substitutes another, and the
// painted text then differs from the committed pictures.
const char* kHei = "WenQuanYi Micro Hei";
const char* kSerif = "DejaVu Serif";

// Output folder, set once by main from its only argument before any painter runs; Save joins each
// picture's name onto it.
QString g_folder;

// Transparent premultiplied ARGB canvas for pictures laid over the window (buttons, microphone),
// so whatever a state leaves unpainted, such as the rounded corners or the whole up state of a
// window button, shows the background beneath. The background and the splash use opaque RGB32
// instead.
QImage Canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Writes "<folder>/<name>.png", the format taken from the suffix; a failed write only prints to
// stderr, so the remaining pictures are still painted and main still returns 0.
void Save(const QImage& image, const QString& name) {
    const QString path = g_folder + "/" + name + ".png";
    if (!image.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Sizes in pixels rather than points, so text comes out the same whatever DPI the offscreen
// platform reports; full hinting keeps small glyphs such as the 11-pixel "?" sharp.
QFont Font(const char* family, int pixels, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// The 1024×768 window picture: a 92-pixel header band with title and subtitle, the box the rank
// movie plays in, the frame of the module area, and a footer band from y 745 with the help mark.
void Background() {
    QImage image(1024, 768, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), kInk);

    // Header band with the title on the left.
    QLinearGradient head(0, 0, 0, 92);
    head.setColorAt(0, QColor(0x4A, 0x34, 0x1A));
    head.setColorAt(1, QColor(0x24, 0x1A, 0x0D));
    p.fillRect(QRect(0, 0, 1024, 92), head);
    // Faint gold glow centred near the title at (150,20), fading to fully transparent at radius
    // 260; alpha 70 of 255 keeps it subtle over the header gradient.
    QRadialGradient glow(150, 20, 260);
    glow.setColorAt(0, QColor(0xF1, 0xB8, 0x70, 70));
    glow.setColorAt(1, QColor(0xF1, 0xB8, 0x70, 0));
    p.fillRect(QRect(0, 0, 1024, 92), glow);
    p.setPen(QPen(kGold, 2));
    p.drawLine(0, 91, 1024, 91);

    p.setPen(kGold);
    p.setFont(Font(kSerif, 34, true));
    p.drawText(QRect(26, 10, 300, 48), Qt::AlignLeft | Qt::AlignVCenter, "Pelorin");
    p.setPen(kSand);
    p.setFont(Font(kHei, 14));
    p.drawText(QRect(30, 58, 300, 22), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("英语同步学习"));

    // Where the rank movie plays.
    p.setPen(QPen(kLine, 1));
    p.setBrush(QColor(0x2E, 0x22, 0x12));
    // The .5 offsets place 1-pixel lines on pixel centres so antialiasing keeps them crisp. This
    // box spans 569.5–976.5 across and 45.5–90.5 down, so the rank control the tests expect at
    // (572,48), 402×42, lies just inside it.
    p.drawRoundedRect(QRectF(569.5, 45.5, 407, 45), 6, 6);

    // Frame of the module area.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kLine, 1));
    // Frame from (0.5,92.5) to (1022.5,743.5): it starts just under the header line at 91 and ends
    // above the footer line at 745.
    p.drawRect(QRectF(0.5, 92.5, 1022, 651));

    // Footer band: help link on the left, volume on the right.
    QLinearGradient foot(0, 744, 0, 768);
    foot.setColorAt(0, QColor(0x2A, 0x1F, 0x10));
    foot.setColorAt(1, QColor(0x16, 0x10, 0x08));
    p.fillRect(QRect(0, 745, 1024, 23), foot);
    p.setPen(QPen(kGold, 1));
    p.drawLine(0, 745, 1024, 745);
    p.setBrush(QColor(0x5A, 0x43, 0x26));
    p.setPen(Qt::NoPen);
    // Circle of radius 5 centred at (36,756.5); the "?" is centred in the 10×13 box at (31,750),
    // whose centre is the same point.
    p.drawEllipse(QPointF(36, 756.5), 5, 5);
    p.setPen(kSand);
    p.setFont(Font(kHei, 11, true));
    p.drawText(QRectF(31, 750, 10, 13), Qt::AlignCenter, "?");
    Save(image, "background");
}

// One state's look: the two ends of the vertical gradient, caption colour, border colour, and
// shift, the pixel offset of the caption (1 only for the pressed state, so the text seems to
// sink).
struct ButtonLook {
    QColor top, bottom, text, border;
    int shift;
};

// Paints four 27-pixel-high pictures per toolbar button, named name_up, name_hot, name_down and
// name_disabled, each of the given width with the caption centred.
void ToolbarButton(const char* name, int width, const char* caption) {
    const struct {
        const char* state;
        ButtonLook look;
    } states[] = {
        {"up", {QColor(0xF6, 0xC8, 0x86), QColor(0xD4, 0x8A, 0x2C), QColor(0x2B, 0x1A, 0x08), QColor(0x8A, 0x55, 0x18), 0}},
        {"hot", {QColor(0xFF, 0xDD, 0xA6), QColor(0xEA, 0xA2, 0x48), QColor(0x2B, 0x1A, 0x08), QColor(0xFF, 0xE8, 0xC0), 0}},
        {"down", {QColor(0xB8, 0x72, 0x22), QColor(0xD9, 0x99, 0x48), QColor(0x1F, 0x12, 0x04), QColor(0x6A, 0x40, 0x10), 1}},
        {"disabled", {QColor(0x7A, 0x70, 0x62), QColor(0x5C, 0x54, 0x4A), QColor(0xB8, 0xB0, 0xA2), QColor(0x48, 0x42, 0x3A), 0}},
    };
    for (const auto& s : states) {
        QImage image = Canvas(width, 27);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, 27);
        fill.setColorAt(0, s.look.top);
        fill.setColorAt(1, s.look.bottom);
        p.setBrush(fill);
        p.setPen(QPen(s.look.border, 1));
        // width − 1 and 26 keep the 1-pixel border inside the canvas when drawn from 0.5: for
        // width 60 the outline runs from 0.5 to 59.5 across and 0.5 to 26.5 down.
        p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, 26), 7, 7);
        p.setPen(s.look.text);
        p.setFont(Font(kHei, 13, true));
        // The text rect is moved by shift in both directions, so in the down state the centred
        // caption lands one pixel lower and one pixel to the right.
        p.drawText(QRect(s.look.shift, s.look.shift, width, 27), Qt::AlignCenter, QString::fromUtf8(caption));
        Save(image, QString(name) + "_" + s.state);
    }
}

// Three 26×18 states of a caption-bar button. Up paints only the glyph in sand; hot and down first
// fill a rounded background (red shades for close, brown for minimize) and draw the glyph in
// white; down also shifts the glyph by one pixel.
void WindowButton(const char* name, bool close) {
    const char* states[] = {"up", "hot", "down"};
    for (int i = 0; i < 3; ++i) {
        QImage image = Canvas(26, 18);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const int shift = i == 2 ? 1 : 0;
        if (i > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(close ? (i == 1 ? QColor(0xC8, 0x3A, 0x2A) : QColor(0x8E, 0x24, 0x18))
                             : (i == 1 ? QColor(0x6A, 0x50, 0x2E) : QColor(0x3A, 0x2A, 0x16)));
            p.drawRoundedRect(QRectF(0, 0, 26, 18), 4, 4);
        }
        p.setPen(QPen(i == 0 ? kSand : QColor(Qt::white), 2, Qt::SolidLine, Qt::RoundCap));
        // Translated only after the background is filled, so the shift moves the glyph and never
        // the background.
        p.translate(shift, shift);
        if (close) {
            // Close is an X between (9,5) and (17,13); minimize is a single bar at y 12.
            p.drawLine(QPointF(9, 5), QPointF(17, 13));
            p.drawLine(QPointF(17, 5), QPointF(9, 13));
        } else {
            p.drawLine(QPointF(8, 12), QPointF(18, 12));
        }
        Save(image, QString(name) + "_" + states[i]);
    }
}

// 52×14 label of the volume panel: a microphone glyph in the left 14 pixels (head, cup, stem and
// foot) and its caption from x 17.
void Microphone() {
    QImage image = Canvas(52, 14);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    p.drawRoundedRect(QRectF(4, 0.5, 6, 8.5), 3, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGold, 1.3));
    QPainterPath cup;
    cup.moveTo(2, 5.5);
    cup.cubicTo(2, 11, 12, 11, 12, 5.5);
    p.drawPath(cup);
    p.drawLine(QPointF(7, 10), QPointF(7, 13));
    p.drawLine(QPointF(4.5, 13.2), QPointF(9.5, 13.2));
    p.setPen(kSand);
    p.setFont(Font(kHei, 12));
    p.drawText(QRect(17, 0, 35, 14), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("音量"));
    Save(image, "microphone");
}

// Opaque 510×284 splash: diagonal gradient, glow, an open book of two mirrored pages meeting at x
// 255, title, subtitle, rule and status line, inside a 1-pixel gold border.
void Splash() {
    QImage image(510, 284, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 510, 284);
    fill.setColorAt(0, QColor(0x4A, 0x34, 0x1A));
    fill.setColorAt(1, kInk);
    p.fillRect(image.rect(), fill);
    QRadialGradient glow(380, 70, 220);
    glow.setColorAt(0, QColor(0xF1, 0xB8, 0x70, 90));
    glow.setColorAt(1, QColor(0xF1, 0xB8, 0x70, 0));
    p.fillRect(image.rect(), glow);

    // An open book.
    p.setPen(QPen(kGold, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xF1, 0xB8, 0x70, 40));
    QPainterPath left, right;
    // Each page starts at the top of the spine (255,78), curves out to its outer edge at x 185
    // (left) or 325 (right), drops 46 pixels, and curves back to the bottom of the spine
    // (255,124); closeSubpath returns along the spine.
    left.moveTo(255, 78);
    left.cubicTo(235, 62, 205, 60, 185, 66);
    left.lineTo(185, 112);
    left.cubicTo(205, 106, 235, 108, 255, 124);
    left.closeSubpath();
    right.moveTo(255, 78);
    right.cubicTo(275, 62, 305, 60, 325, 66);
    right.lineTo(325, 112);
    right.cubicTo(305, 106, 275, 108, 255, 124);
    right.closeSubpath();
    p.drawPath(left);
    p.drawPath(right);

    p.setPen(kGold);
    p.setFont(Font(kSerif, 44, true));
    p.drawText(QRect(0, 128, 510, 60), Qt::AlignCenter, "Pelorin");
    p.setPen(kSand);
    p.setFont(Font(kHei, 18));
    p.drawText(QRect(0, 190, 510, 28), Qt::AlignCenter, QString::fromUtf8("英语同步学习"));
    p.setPen(QPen(kLine, 1));
    p.drawLine(175, 232, 335, 232);
    p.setPen(QColor(0xB0, 0x9C, 0x7C));
    p.setFont(Font(kHei, 12));
    p.drawText(QRect(0, 242, 510, 22), Qt::AlignCenter, QString::fromUtf8("正在启动，请稍候…"));
    p.setPen(QPen(kGold, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 509, 283));
    Save(image, "splash");
}

}  // namespace

int main(int argc, char** argv) {
    // The application object is created before the argument check because fonts and text drawing
    // need it; a wrong argument count prints usage and exits with 2.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates missing parent folders; its result is not checked, so an unusable folder
    // shows up only as Save's messages.
    QDir().mkpath(g_folder);
    Background();
    // Each toolbar button gets its own picture width; the files come out as micprobe_up.png and so
    // on.
    ToolbarButton("micprobe", 60, "设备检测");
    ToolbarButton("lexdrill", 75, "生词练习");
    ToolbarButton("game", 90, "阅读游戏");
    ToolbarButton("config", 90, "角色商店");
    WindowButton("close", true);
    WindowButton("minimize", false);
    Microphone();
    Splash();
    return 0;
}
