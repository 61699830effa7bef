// The three conversion commands. Each checks the state itself, so they may be
// called in any order at any time.
#pragma once

#include "ConverterHost.h"
#include "ConverterState.h"

namespace vorn {

// "Select input WAV file": asks for a file, inspects its first 1024 bytes and,
// if it can be converted, keeps it open in state.InputFile.
void SelectInput(ConverterState& state, ConverterHost& host);

// "Select output WAV file": asks for a file name and creates the file at once.
void SelectOutput(ConverterState& state, ConverterHost& host);

// "Convert!": writes the header and converts the sample data block by block,
// then closes both files. Throws ConversionError("Invalid floating point
// operation") for a float sample it cannot map, after closing both files.
void Convert(ConverterState& state, ConverterHost& host);

}  // namespace vorn
