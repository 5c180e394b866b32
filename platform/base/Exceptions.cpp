/*
 * Takes the default out-of-memory message from a string resource at construction.
 */
#include "platform/base/Exceptions.h"

#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SOutOfMemory, "Out of memory");

EOutOfMemory::EOutOfMemory() : Exception(LoadResString(SOutOfMemory)) {}
