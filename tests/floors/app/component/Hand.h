/*
 * Empty placeholder type; Hand.cpp, not this header, leads back to Face.
 */
#pragma once
struct Hand {};
