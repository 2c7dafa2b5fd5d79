#pragma once
// What the viewer's room draws: stage, overlays, chat and controls, read from the room's state.
#include <QWidget>

class LiveRoom;

class LiveRoomView : public QWidget
{
    Q_OBJECT
public:
    explicit LiveRoomView(LiveRoom *room, QWidget *parent = nullptr);

    // Called by the room after each change of its state.
    void refresh();

private:
    LiveRoom *m_room;
};
