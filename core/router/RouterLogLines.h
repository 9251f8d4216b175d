#pragma once

#include "core/router/RouterQuestions.h"

#include <QString>

// The event-log line that ends a discovery: the router, how it was asked and its WAN address;
// for a WAN address that is not public, that it is none and that the world sees the echo pages'
// address.
QString routerFoundLine(const Router& router);

// The line for a WAN address that the internet cannot reach, such as a carrier's 100.64.x.x.
QString wanNotPublicLine(const QString& wanAddress);

// Whether the router named an address at all: an empty answer and 0.0.0.0 name none.
bool namesWanAddress(const QString& wanAddress);
