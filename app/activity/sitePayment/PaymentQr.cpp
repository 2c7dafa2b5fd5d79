/*
 * Encodes text into a square grid of dark and light modules with libqrencode and paints that grid
 * on a white rounded card. setText keeps the text and its matrix; painting and moduleRect read the
 * matrix back, so the encoder runs when the text changes and not on a repaint. Text that is empty
 * or that the library refuses leaves no matrix, and the card is then painted blank.
 */
#include "activity/sitePayment/PaymentQr.h"

#include <QPainter>
#include <QPainterPath>
#include <qrencode.h>

std::optional<QrMatrix> QrMatrix::encode(const QString &text)
{
    return encode(text, 0);
}

std::optional<QrMatrix> QrMatrix::encode(const QString &text, int version)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    QRcode *code = QRcode_encodeString(bytes.constData(), version, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code)
        return std::nullopt;
    QrMatrix m;
    m.version = code->version;
    m.width = code->width;
    m.dark.resize(code->width * code->width);
    // libqrencode packs several flags into each byte; the lowest bit alone tells dark from light,
    // hence the mask.
    for (int i = 0; i < code->width * code->width; ++i)
        m.dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return m;
}

QrView::QrView(int side, QWidget *parent) : UiView(parent), m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool QrView::setText(const QString &text)
{
    if (text == m_text)
        return bool(m_matrix);
    m_text = text;
    m_matrix = QrMatrix::encode(text);
    update();
    return bool(m_matrix);
}

QSize QrView::sizeHint() const
{
    const int s = m_side + 2 * (kBorder + kCard);
    return {s, s};
}

QRect QrView::moduleRect(int x, int y) const
{
    if (!m_matrix || m_matrix->width <= 0)
        return {};
    const int origin = kBorder + kCard;
    const int w = m_matrix->width;
    // Whole pixels edge to edge: module edges fall on the same pixel grid the image is read on.
    const int x0 = origin + x * m_side / w, x1 = origin + (x + 1) * m_side / w;
    // Dividing after multiplying spreads the remainder: with side 240 and 33 modules, module 0
    // covers pixels 22 to 28 (7 wide) and module 3 covers 43 to 50 (8 wide), with no gaps between
    // neighbours.
    const int y0 = origin + y * m_side / w, y1 = origin + (y + 1) * m_side / w;
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

void QrView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0, 0, m_side + 2 * (kBorder + kCard), m_side + 2 * (kBorder + kCard));
    QPainterPath path;
    path.addRoundedRect(card, kRadius, kRadius);
    p.fillPath(path, Qt::white);
    if (!m_matrix)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < m_matrix->width; ++y)
        for (int x = 0; x < m_matrix->width; ++x)
            if (m_matrix->at(x, y))
                p.fillRect(moduleRect(x, y), Qt::black);
}
