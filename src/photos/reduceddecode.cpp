#include "reduceddecode.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImageReader>
#include <QLocale>
#include <QSize>
#include <QString>

#include "photos/regularfile.h"

#include <cstring>
#include <optional>
#include <png.h>
#include <vector>

namespace {

// Gives the reasons a context of their own that the translation tools find.
struct ReducedDecode
{
    Q_DECLARE_TR_FUNCTIONS(ReducedDecode)
};

// The largest whole factor that still leaves at least atLeast; 1 when atLeast is empty.
int reductionFactor(const QSize &size, const QSize &atLeast)
{
    if (atLeast.isEmpty())
        return 1;
    return qMax(1, qMin(size.width() / atLeast.width(), size.height() / atLeast.height()));
}

// Averages square blocks of factor x factor RGBA pixels, fed one row at a time, into the
// rows of a smaller image; colours are weighted by their alpha so transparent pixels do not
// darken edges. Pixels past the last whole block are left out.
class BoxReducer
{
public:
    BoxReducer(const QSize &size, int factor, bool alpha)
        : m_factor(factor), m_alpha(alpha),
          m_result(size.width() / factor, size.height() / factor,
                   alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32),
          m_sums(size_t(m_result.width()) * 4)
    {}

    bool isNull() const { return m_result.isNull(); }

    /// rgba: the row y of the picture, at least factor x width pixels.
    void addRow(const png_byte *rgba, int y)
    {
        if (y / m_factor >= m_result.height())
            return;
        quint64 *sum = m_sums.data();
        for (int x = 0; x < m_result.width(); ++x, sum += 4) {
            for (int i = 0; i < m_factor; ++i, rgba += 4) {
                const quint64 a = m_alpha ? rgba[3] : 1;
                sum[0] += rgba[0] * a;
                sum[1] += rgba[1] * a;
                sum[2] += rgba[2] * a;
                sum[3] += a;
            }
        }
        if (y % m_factor == m_factor - 1)
            flush(y / m_factor);
    }

    QImage result() const { return m_result; }

private:
    void flush(int row)
    {
        auto *line = reinterpret_cast<QRgb *>(m_result.scanLine(row));
        const quint64 count = quint64(m_factor) * quint64(m_factor);
        quint64 *sum = m_sums.data();
        for (int x = 0; x < m_result.width(); ++x, sum += 4) {
            const quint64 weight = sum[3];
            if (weight == 0) {
                line[x] = qRgba(0, 0, 0, 0);
            } else {
                const auto average = [weight](quint64 value) {
                    return int((value + weight / 2) / weight);
                };
                const int alpha = m_alpha ? int((weight + count / 2) / count) : 255;
                line[x] = qRgba(average(sum[0]), average(sum[1]), average(sum[2]), alpha);
            }
            std::memset(sum, 0, 4 * sizeof(quint64));
        }
    }

    int m_factor;
    bool m_alpha;
    QImage m_result;
    std::vector<quint64> m_sums;
};

// Everything a PNG read owns lives here, outside the function that holds the setjmp, so a
// libpng error jumps over no C++ object.
struct PngRead
{
    QIODevice *device = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[200] = {};
    QSize atLeast;
    std::vector<png_byte> row;
    std::vector<png_byte> whole;
    std::vector<png_bytep> rows;
    std::optional<BoxReducer> reducer;
    QImage result;
    QString refusal;

    ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

void readData(png_structp png, png_bytep data, size_t length)
{
    auto *device = static_cast<QIODevice *>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char *>(data), qint64(length)) != qint64(length))
        png_error(png, "the file ends early");
}

void onError(png_structp png, png_const_charp message)
{
    auto *read = static_cast<PngRead *>(png_get_error_ptr(png));
    qstrncpy(read->message, message, sizeof(read->message));
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// False after a libpng error (message in read.message) or a refusal (read.refusal). Declares
// no object with a destructor: a libpng error would jump over it.
bool runPngRead(PngRead &read)
{
    if (setjmp(png_jmpbuf(read.png)))
        return false;

    png_set_read_fn(read.png, read.device, readData);
    png_read_info(read.png, read.info);
    const png_uint_32 width = png_get_image_width(read.png, read.info);
    const png_uint_32 height = png_get_image_height(read.png, read.info);
    const bool alpha = (png_get_color_type(read.png, read.info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                       png_get_valid(read.png, read.info, PNG_INFO_tRNS) != 0;
    const bool interlaced = png_get_interlace_type(read.png, read.info) != PNG_INTERLACE_NONE;

    // Every picture arrives as 8-bit RGBA.
    png_set_expand(read.png);
    png_set_scale_16(read.png);
    png_set_gray_to_rgb(read.png);
    png_set_filler(read.png, 0xff, PNG_FILLER_AFTER);

    const QSize size{int(width), int(height)};
    const int factor = reductionFactor(size, read.atLeast);
    if (interlaced && factor >= 8) {
        // The first of the seven passes is every 8th pixel of every 8th row, in row order.
        png_read_update_info(read.png, read.info);
        read.row.resize(png_get_rowbytes(read.png, read.info));
        const QSize sampled(int(PNG_PASS_COLS(width, 0)), int(PNG_PASS_ROWS(height, 0)));
        read.reducer.emplace(sampled, factor / 8, alpha);
        if (read.reducer->isNull())
            png_error(read.png, "out of memory");
        for (int y = 0; y < sampled.height(); ++y) {
            png_read_row(read.png, read.row.data(), nullptr);
            read.reducer->addRow(read.row.data(), y);
        }
        read.result = read.reducer->result();
        return true;
    }

    if (interlaced) {
        const qint64 bytes = qint64(width) * height * 4;
        const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
        if (limit > 0 && bytes > limit) {
            read.refusal =
                ReducedDecode::tr("an interlaced PNG of %1 x %2 pixels needs %3 to read at this "
                                  "size, over the limit of %4")
                    .arg(width)
                    .arg(height)
                    .arg(QLocale().formattedDataSize(bytes, 1),
                         QLocale().formattedDataSize(limit, 1));
            return false;
        }
        png_set_interlace_handling(read.png);
        png_read_update_info(read.png, read.info);
        const size_t rowBytes = png_get_rowbytes(read.png, read.info);
        read.whole.resize(rowBytes * height);
        read.rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            read.rows[y] = read.whole.data() + rowBytes * y;
        png_read_image(read.png, read.rows.data());
        read.reducer.emplace(size, factor, alpha);
        if (read.reducer->isNull())
            png_error(read.png, "out of memory");
        for (png_uint_32 y = 0; y < height; ++y)
            read.reducer->addRow(read.rows[y], int(y));
        read.result = read.reducer->result();
        return true;
    }

    png_read_update_info(read.png, read.info);
    read.row.resize(png_get_rowbytes(read.png, read.info));
    read.reducer.emplace(size, factor, alpha);
    if (read.reducer->isNull())
        png_error(read.png, "out of memory");
    // Rows past the last whole block are not needed: the rest of the file is never read.
    const int used = size.height() / factor * factor;
    for (int y = 0; y < used; ++y) {
        png_read_row(read.png, read.row.data(), nullptr);
        read.reducer->addRow(read.row.data(), y);
    }
    read.result = read.reducer->result();
    return true;
}

QImage readPng(QIODevice *device, const QSize &atLeast, QString *error)
{
    PngRead read;
    read.atLeast = atLeast;
    read.device = device;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, onError, onWarning);
    if (read.png)
        read.info = png_create_info_struct(read.png);
    if (!read.info) {
        if (error)
            *error = ReducedDecode::tr("out of memory");
        return QImage();
    }
    if (runPngRead(read))
        return read.result;
    if (error) {
        *error = !read.refusal.isEmpty() ? read.refusal
                                         : ReducedDecode::tr("the PNG cannot be read: %1")
                                               .arg(QString::fromLatin1(read.message));
    }
    return QImage();
}

bool isPng(QIODevice *device)
{
    png_byte signature[8] = {};
    return device->peek(reinterpret_cast<char *>(signature), 8) == 8 &&
           png_sig_cmp(signature, 0, 8) == 0;
}

} // namespace

bool openPicture(QFile &file, const QString &path, QString *error)
{
    if (RegularFile::open(file, path, error))
        return true;
    // The image reader's own words for a missing file, as in every other picture failure.
    if (error && !QFileInfo::exists(path)) {
        QImageReader reader(path);
        reader.read();
        *error = reader.errorString();
    }
    return false;
}

QImage readReduced(const QString &path, const QSize &atLeast, QString *error)
{
    QFile file;
    if (!openPicture(file, path, error))
        return QImage();
    return readReduced(&file, atLeast, error);
}

QImage readReduced(QIODevice *device, const QSize &atLeast, QString *error)
{
    if (!device->isSequential())
        device->seek(0);
    if (isPng(device))
        return readPng(device, atLeast, error);

    QImageReader reader(device);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid() && !atLeast.isEmpty() &&
        (size.width() > atLeast.width() || size.height() > atLeast.height())) {
        const QSize scaled = size.scaled(atLeast, Qt::KeepAspectRatioByExpanding);
        if (scaled.width() < size.width() && scaled.height() < size.height())
            reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}
