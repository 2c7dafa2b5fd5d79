#pragma once
// A member's circular picture or initials, with the live gradient ring.
#include "component/Ui/Ui.h"

#include <QImage>

class Avatar : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        QString nickname;
        QString pictureUrl;
        double size = 40;
        bool tight = false;
        double ring = 2.5;
        double gap = 2;
    };
    explicit Avatar(Params p, QWidget *parent = nullptr);
    void setParams(Params p);
    const Params &params() const { return m_p; }

    QString initials() const;
    // The picture's diameter inside the rings.
    double pictureDiameter() const;
    // The URL asked from the picture cache (sized for the screen); empty when initials are shown.
    QString requestUrl() const;
    bool hasPicture() const { return !m_image.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QCoro::Task<void> _load(QString url);
    Params m_p;
    QImage m_image;
    QString m_loading;
};
