/*
 * Empty placeholder type; its header is what Clock.h in util includes.
 */
#pragma once
struct Dial {};
