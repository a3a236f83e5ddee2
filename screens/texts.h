// The program's own constant texts: the maker's notices, the agreement pages, the menu
// items, the key-help lines and the formats of the run's messages.
#pragma once

namespace screens {

inline constexpr const char* kProgramTitle = "Dervanto";
inline constexpr const char* kProgramVersion = "RB.00.47-2";
inline constexpr const char* kThankYou = "Thank you for using Brantor products.";

// Continues the title on row 2 of every full screen.
extern const char* const kShortCopyright;
// Centred on the notice screen above its underline.
extern const char* const kCopyrightLine;
// The notice: 11 lines; both placeholders take ExeName.
extern const char* const kNoticeText;

inline constexpr int kPageCount = 4;
// Agreement pages 1 to 4 at index 0 to 3: 12 lines each, the last one the page footer.
extern const char* const kPageTexts[kPageCount];
// The last page without its footer: it follows the pages of a shipper's licence too.
extern const char* const kAcceptancePageBody;
inline constexpr const char* kAcceptWord = "ACCEPT";
inline constexpr const char* kAcceptPrompt =
    "  To accept the license agreement, please\ntype '%s' below and press ENTER.\n"
    "  Press F3 to exit now.\n\n";
inline constexpr const char* kAgreementHeading =
    "Please read the license agreement shown below.\n"
    "You MUST view and ACCEPT the entire agreement.";

inline constexpr const char* kMenuHeading =
    "     Master diskette(s) creation or hard disk copy     ";
inline constexpr const char* kMenuPrompt =
    "Choose the destination media type.\n"
    "You will need %d disk(s) of 1.44 Mb to create the whole set.\n\n\n\n";
inline constexpr const char* kItemDiskettes = " \x10 Create master diskettes \x11 ";
inline constexpr const char* kItemHardDisk = " \x10 Extract to hard disk    \x11 ";
inline constexpr const char* kItemExit = " \x10           eXit          \x11 ";

inline constexpr const char* kHelpNotice = "Press ENTER to continue";
inline constexpr const char* kHelpContinue = "ENTER: Continue";
inline constexpr const char* kHelpReadLicense = "PgUp/PgDn: Read the license";
inline constexpr const char* kHelpExitCapital = "F3: Exit";
inline constexpr const char* kHelpChangeSelection = "\x18\x19: change selection";
inline constexpr const char* kHelpValidate = "ENTER: validate";
inline constexpr const char* kHelpExit = "F3: exit";

// The data set box: its three lines (LongDescription; Version, 28 blanks, LangCode), and
// the line centred over its first one (ExeName and the disk count).
inline constexpr const char* kDataSetBoxText = "\n%s\nVersion %-16s%28sLanguage: %2s";
inline constexpr const char* kDataSetBoxTitle = "%s.EXE: %d diskette(s)";

// The paper label of a disk, shown before its diskette is asked for: the title takes the
// disk number; the text SubTitle, Version, DateCode, DiskRef, CopyrightLine and LabelNote.
inline constexpr const char* kDiskLabelTitle = "The label on disk #%d should be the following:";
inline constexpr const char* kDiskLabelText =
    "\n%-32s%8sRev. %8s\nDisk Capacity 1.44 Mb%28s%4s\n%s\n%s\n%s\n";

inline constexpr const char* kExitQuestion = "Do you want to exit now?";
inline constexpr const char* kRemovingWindow = "\nRemoving temporary files. Please wait...\n";
inline constexpr const char* kInstallQuestion = "Do you want to install %s now?";
inline constexpr const char* kReadmeOnDisk =
    "Please read the file \"%s\" located on disk #1 \n"
    "for instructions on how to install the software.";
inline constexpr const char* kReadmeInDirectory =
    "Please read the file \"%s\" located in %s \n"
    "for instructions on how to install the software.";

}  // namespace screens
