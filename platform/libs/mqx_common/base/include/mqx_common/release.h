#pragma once
// The release of the generation layer.

// The release text, one line without a line break.
const char* GetQOVNVersionString();
