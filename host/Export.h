// Marks what the plug-in module exports; everything else in it is hidden.
#pragma once

#define KLASTOR_EXPORT __attribute__((visibility("default")))
