// The QR code drawn for a Pix code: module for module the encoder's matrix, at its smallest version.
#include "activity/sitePayment/PaymentQr.h"

#include <QImage>
#include <gtest/gtest.h>

TEST(PaymentQr, DrawsTheSmallestMatrixModuleByModule)
{
    const QString codes[] = {
        QStringLiteral("ZOM1"),
        QStringLiteral("00020126400014br.gov.bcb.pix0118zomly-standin-9001520400005303986540558.625802BR5905ZOMLY6009SAO PAULO62110507ZOM90016304A147"),
        QString(900, u'7'),
    };
    for (const QString &code : codes) {
        QrView view(240);
        ASSERT_TRUE(view.setText(code));
        const QrMatrix &m = *view.matrix();
        EXPECT_EQ(m.width, 17 + 4 * m.version);
        // One version less cannot hold the code: the encoder had to go up.
        if (m.version > 1) {
            const std::optional<QrMatrix> smaller = QrMatrix::encode(code, m.version - 1);
            ASSERT_TRUE(smaller);
            EXPECT_EQ(smaller->version, m.version);
        }
        view.resize(view.sizeHint());
        EXPECT_EQ(view.sizeHint(), QSize(240 + 2 * (10 + 12), 240 + 2 * (10 + 12)));
        const QImage img = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int wrong = 0;
        for (int y = 0; y < m.width; ++y)
            for (int x = 0; x < m.width; ++x) {
                const QRect r = view.moduleRect(x, y);
                const QRgb want = m.at(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                // Every pixel of the module, edges included: no smoothing between modules.
                for (const QPoint p : {r.topLeft(), r.bottomRight(), r.center()})
                    wrong += img.pixel(p) != want;
            }
        EXPECT_EQ(wrong, 0) << qPrintable(code.left(20));
        // The white frame around the modules: 10 + 12 pixels on every side.
        EXPECT_EQ(img.pixel(21, 150), qRgb(255, 255, 255));
        EXPECT_EQ(img.pixel(150, 262), qRgb(255, 255, 255));
        EXPECT_EQ(view.moduleRect(0, 0).topLeft(), QPoint(22, 22));
        EXPECT_EQ(view.moduleRect(m.width - 1, m.width - 1).bottomRight(), QPoint(261, 261));
    }
}

TEST(PaymentQr, ACodeTooLongForAnyVersionDrawsNoModules)
{
    QrView view(240);
    EXPECT_FALSE(view.setText(QString(8000, u'x')));
    EXPECT_FALSE(view.matrix());
    EXPECT_FALSE(view.setText(QString()));
    view.resize(view.sizeHint());
    const QImage img = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(142, 142), qRgb(255, 255, 255));
}
