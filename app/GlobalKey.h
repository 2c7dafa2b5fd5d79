#pragma once
// A global handle on one root object (navigator, notice host) for services that have no screen.
#include <QPointer>

template<class T>
class GlobalKey
{
public:
    T *currentState() const { return m_state.data(); }
    void bind(T *state) { m_state = state; }

private:
    QPointer<T> m_state;
};
