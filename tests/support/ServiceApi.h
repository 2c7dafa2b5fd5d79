#pragma once
// For tests that link the application: the stand-in reset to its seed, with Api pointed at it.
#include "support/StandIn.h"
#include "support/TestUtil.h"
#include "util/Api.h"
#include "util/Session.h"

#include <QUrl>

namespace test {

// The stand-in, or null when it could not start (callers ASSERT_TRUE on it).
inline StandIn *freshService()
{
    StandIn &s = StandIn::shared();
    if (!s.running())
        return nullptr;
    s.reset();
    Api::setEndpoint(QUrl(s.baseUrl()));
    return &s;
}

// freshService, with no session and an empty request log.
inline StandIn *signedOutService()
{
    StandIn *s = freshService();
    if (!s)
        return nullptr;
    await(Session::clear());
    s->clearLog();
    return s;
}

} // namespace test
