#pragma once
// Pix codes as QR codes: the smallest version that holds the code at the lowest error correction, drawn as
// square modules without smoothing on a white card.
#include "component/Ui/Ui.h"

#include <QString>
#include <QVector>
#include <optional>

struct QrMatrix
{
    int version = 0;
    int width = 0;          // modules a side
    QVector<bool> dark;     // row by row
    bool at(int x, int y) const { return dark[y * width + x]; }
    // The smallest version for the text at level L; none when no version holds it.
    static std::optional<QrMatrix> encode(const QString &text);
    // The same at a given least version (0: the smallest), for checking what fits.
    static std::optional<QrMatrix> encode(const QString &text, int version);
};

class QrView : public UiView
{
    Q_OBJECT
public:
    static constexpr int kBorder = 10; // the view's own white border
    static constexpr int kCard = 12;   // the white card around it
    static constexpr double kRadius = 16;

    // side: the code's own side in logical pixels.
    explicit QrView(int side, QWidget *parent = nullptr);
    // False (and nothing drawn) when the text fits no QR code.
    bool setText(const QString &text);
    const std::optional<QrMatrix> &matrix() const { return m_matrix; }
    // Where module (x, y) is drawn, in the view's coordinates.
    QRect moduleRect(int x, int y) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    int m_side;
    QString m_text;
    std::optional<QrMatrix> m_matrix;
};
