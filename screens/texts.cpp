// The wording of the maker's notices and of the licence agreement.
#include "screens/texts.h"

namespace screens {

const char* const kShortCopyright = ", Copyright (C) 1995 Brantor";

const char* const kCopyrightLine = "Copyright (C) 1995 Brantor. All rights reserved.";

// Lines 1 and 2 stay empty: the copyright line and its underline are drawn over them.
const char* const kNoticeText =
    "\n"
    "\n"
    "Brantor grants you permission to copy and distribute\n"
    "the distribution program \"%s.EXE\", provided\n"
    "that \"%s.EXE\" is copied whole and unchanged and\n"
    "that no fee is charged beyond the cost of the media.\n"
    "The program and the software it carries are provided\n"
    "\"as is\", without warranty of any kind. Brantor shall\n"
    "not be liable for any loss or damage arising from the\n"
    "use of this program or of the diskettes made with it.\n"
    "All other rights are reserved.";

// Every page ends with its footer right-aligned in 64 columns, so that all four page
// windows have the same size and place.
#define QUENBY_PAGE_FOOTER(n) \
  "                                                        Page " #n "/4"

// The last page, also the one that follows a shipper's licence: all but its footer.
#define QUENBY_ACCEPTANCE_PAGE                                     \
  "\n"                                                             \
  "By accepting, you agree to be bound by all the terms of this\n" \
  "license agreement.\n"                                           \
  "\n\n\n\n\n\n\n\n"

const char* const kPageTexts[kPageCount] = {
    "\n"
    "BRANTOR SOFTWARE LICENSE AGREEMENT\n"
    "\n"
    "1. OWNERSHIP. The software carried by this distribution\n"
    "program, its documentation and every copy of them are owned by\n"
    "Brantor and its suppliers and are protected by copyright law\n"
    "and international treaties. You obtain a license to use the\n"
    "software; you do not obtain ownership of it.\n"
    "\n"
    "2. GRANT. You may install and use the software on computers\n"
    "that you own or control, for your own purposes.\n" QUENBY_PAGE_FOOTER(1),

    "\n"
    "3. COPIES. You may make master diskettes or a hard disk copy\n"
    "of the software for backup and installation. You may not sell,\n"
    "rent or lease the software, and you may not copy the printed\n"
    "documentation.\n"
    "\n"
    "4. RESTRICTIONS. You may not decompile, disassemble or\n"
    "otherwise reverse engineer the software, nor modify it or make\n"
    "works based on it, except as far as the law expressly allows\n"
    "it in spite of this limitation. You may not remove any notice\n"
    "of copyright or ownership from the software or its copies.\n" QUENBY_PAGE_FOOTER(2),

    "\n"
    "5. NO WARRANTY. The software is provided \"as is\", without\n"
    "warranty of any kind, express or implied, including fitness\n"
    "for a particular purpose. You bear the whole risk as to its\n"
    "quality and performance.\n"
    "\n"
    "6. LIABILITY. In no event shall Brantor be liable for any\n"
    "damages, including lost profits or lost data, arising from\n"
    "the use of or the inability to use the software.\n"
    "\n"
    "\n" QUENBY_PAGE_FOOTER(3),

    // Rows 5 to 11 of the last page lie under the acceptance window.
    QUENBY_ACCEPTANCE_PAGE QUENBY_PAGE_FOOTER(4),
};

const char* const kAcceptancePageBody = QUENBY_ACCEPTANCE_PAGE;

#undef QUENBY_PAGE_FOOTER
#undef QUENBY_ACCEPTANCE_PAGE

}  // namespace screens
