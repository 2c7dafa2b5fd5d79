#include "activity/live/LiveRoomView.h"

LiveRoomView::LiveRoomView(LiveRoom *room, QWidget *parent) : QWidget(parent), m_room(room) {}

void LiveRoomView::refresh() {}
