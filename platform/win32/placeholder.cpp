// Replaced by the Windows implementation of platform/platform.h.
