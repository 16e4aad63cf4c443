#pragma once
// Runs an engine and its literal reference over the same bytes and reports
// the first difference: entries field by field, messages in order.

#include <string>

#include "EngineRun.h"

void ExpectSameSignatureScan(const Bytes& bytes, const std::string& label);
void ExpectSameBlockScan(const Bytes& bytes, const ZipRunOptions& options,
                         const std::string& label);
// Both engines over the whole file.
void ExpectSameAsReference(const Bytes& bytes, const std::string& label);
