// Texts shared by the floppy drive screen and the diskette loop.
#pragma once

namespace diskettes {

inline constexpr char kNotDrive144Message[] =
    "The indicated drive is not 3\"1/2, 1.44 Mb.\nPlease type another drive letter.";

}  // namespace diskettes
