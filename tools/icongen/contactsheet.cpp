/*
 * Builds one review image: rows of six cells, each split into a light and a dark half that show an
 * icon at its painted size plus 32 and 16 px downscales. Below them come light and dark tool bar
 * strips of 32 px icons, light and dark menu strips of 16 px icons, and two bands of wait frames,
 * shown at natural size and enlarged to 64 px. All band heights are summed first, so the sheet is
 * allocated once at its final size.
 */
#include "contactsheet.h"

#include <QPainter>

#include "iconpainter.h"

namespace {

const QColor Light("#f4f5f7");
const QColor Dark("#2b2f35");

// Same filter QIcon uses when it shrinks a large pixmap for a tool bar or a menu.
QImage scaled(const QImage &image, int size)
{
    return image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage ContactSheet::compose()
{
    const QStringList names = IconPainter::iconNames();
    const int columns = 6;
    // Each cell holds a light half and a dark half, each 190 px wide.
    const int cellW = 2 * 190;
    const int cellH = 144;
    // Ceiling division: 18 names give 3 rows, 19 would give 4.
    const int rows = (names.size() + columns - 1) / columns;
    // Two 48 px tool bar strips plus two 26 px menu strips make 148 px; with 3 rows the sheet is
    // 3*144 + 148 + 160 = 740 px tall.
    const int stripH = 2 * 48 + 2 * 26;
    const int framesH = 2 * 80;
    QImage sheet(columns * cellW, rows * cellH + stripH + framesH, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);

    QList<QImage> icons;
    for (const QString &name : names)
        icons << IconPainter::paintIcon(name);

    for (int i = 0; i < icons.size(); ++i) {
        const int x0 = (i % columns) * cellW;
        const int y0 = (i / columns) * cellH;
        for (int shade = 0; shade < 2; ++shade) {
            const int x = x0 + shade * 190;
            p.fillRect(QRect(x, y0, 190, cellH), shade ? Dark : Light);
            p.drawImage(x + 8, y0 + 8, icons[i]);
            // The 32 px copy ends at x+178 and the 16 px copy at x+170, so both stay inside their
            // 190 px half.
            p.drawImage(x + 146, y0 + 16, scaled(icons[i], 32));
            p.drawImage(x + 154, y0 + 64, scaled(icons[i], 16));
        }
    }

    int y = rows * cellH;
    for (int shade = 0; shade < 2; ++shade) {
        p.fillRect(QRect(0, y, sheet.width(), 48), shade ? Dark : Light);
        for (int i = 0; i < icons.size(); ++i)
            p.drawImage(8 + i * 40, y + 8, scaled(icons[i], 32));
        y += 48;
    }
    for (int shade = 0; shade < 2; ++shade) {
        p.fillRect(QRect(0, y, sheet.width(), 26), shade ? Dark : Light);
        for (int i = 0; i < icons.size(); ++i)
            p.drawImage(8 + i * 24, y + 5, scaled(icons[i], 16));
        y += 26;
    }

    for (int shade = 0; shade < 2; ++shade) {
        p.fillRect(QRect(0, y, sheet.width(), 80), shade ? Dark : Light);
        for (int i = 1; i <= IconPainter::FrameCount; ++i) {
            const QImage frame = IconPainter::paintWaitFrame(i);
            p.drawImage(8 + (i - 1) * 40, y + 4, frame);
            // The enlarged copies start at x 700 with a 72 px pitch, so the frames can be compared
            // side by side.
            p.drawImage(8 + (i - 1) * 72 + 700, y + 4, frame.scaled(64, 64));
        }
        y += 80;
    }
    return sheet;
}
