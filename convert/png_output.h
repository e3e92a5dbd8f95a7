// A decoded image written to an open file as PNG, for the conversion and the
// viewer's Save As alike.
#pragma once

#include <cstdint>

#include "platform/file.h"

class CImage;

// Raises the CFileException of the file when writing fails, and CFileException
// genericException when the image is empty.
void WriteImageAsPng(const CImage& image, CFile& file);
