#pragma once
// A member's circular picture or initials, with the live gradient ring.
#include "component/Ui/KeptPaint.h"
#include "component/Ui/Ui.h"

#include <QImage>

class PicturePlayer;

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
    bool hasPicture() const;
    // The frame painted now, and whether an animated picture is moving.
    QImage shownImage() const;
    bool animating() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    KeptPaint m_kept;
    QCoro::Task<void> _load(QString url);
    Params m_p;
    PicturePlayer *m_picture;
    QString m_loading;
};
