#include "langids.h"

#include <cstdio>

namespace {

struct language_id {
    int id;
    const char* identifier;
};

// clang-format off
const language_id language_ids[] = {
    {1, "Paradox 'ascii'"},
    {2, "Paradox 'intl'"},
    {3, "Paradox 'japan'"},
    {4, "Paradox 'nordan'"},
    {5, "Paradox 'nordan40'"},
    {6, "Paradox 'swedfin'"},
    {8, "dBASE DAN cp865"},
    {9, "dBASE NLD cp437"},
    {10, "dBASE NLD cp850"},
    {11, "dBASE FIN cp437"},
    {13, "dBASE FRA cp437"},
    {14, "dBASE FRA cp850"},
    {15, "dBASE DEU cp437"},
    {16, "dBASE DEU cp850"},
    {17, "dBASE ITA cp437"},
    {18, "dBASE ITA cp850"},
    {19, "dBASE JPN cp932"},
    {20, "dBASE ESP cp850"},
    {21, "dBASE SVE cp437"},
    {22, "dBASE SVE cp850"},
    {23, "dBASE NOR cp865"},
    {24, "dBASE ESP cp437"},
    {25, "dBASE ENG cp437"},
    {26, "dBASE ENG cp850"},
    {27, "dBASE ENU cp437"},
    {28, "dBASE FRC cp863"},
    {29, "dBASE FRC cp850"},
    {31, "dBASE CSY cp852"},
    {32, "dBASE CSY cp867"},
    {34, "dBASE HUN cp852"},
    {35, "dBASE PLK cp852"},
    {36, "dBASE PTG cp860"},
    {37, "dBASE PTB cp850"},
    {38, "dBASE RUS cp866"},
    {39, "Borland DAN Latin-1"},
    {40, "Borland NLD Latin-1"},
    {41, "Borland FIN Latin-1"},
    {42, "Borland FRA Latin-1"},
    {43, "Borland FRC Latin-1"},
    {44, "Borland DEU Latin-1"},
    {45, "Borland ISL Latin-1"},
    {46, "Borland ITA Latin-1"},
    {48, "Borland NOR Latin-1"},
    {49, "Borland ESP Latin-1"},
    {51, "Borland SVE Latin-1"},
    {52, "Borland ENG Latin-1"},
    {53, "Borland ENU Latin-1"},
    {54, "Borland PTG Latin-1"},
    {55, "dBASE ENU cp850"},
    {57, "Paradox 'intl' 850"},
    {58, "Paradox ESP 437"},
    {59, "Paradox ISL 861"},
    {60, "Pdox ANSI Intl"},
    {61, "Pdox ANSI Intl850"},
    {62, "Pdox ANSI Spanish"},
    {63, "Pdox ANSI Swedfin"},
    {64, "Pdox ANSI Nordan4"},
    {69, "Paradox China 936"},
    {70, "Paradox Korea 949"},
    {71, "Paradox Taiwan 950"},
    {72, "Paradox Thai 874"},
    {77, "dBASE CHS cp936"},
    {78, "dBASE KOR cp949"},
    {79, "dBASE CHT cp950"},
    {80, "dBASE THA cp874"},
    {86, "dBASE JPN Dic932"},
    {87, "'ascii' ANSI"},
    {88, "'WEurope' ANSI"},
    {89, "'Spanish' ANSI"},
    {90, "Access General"},
    {91, "Access Nord/Danish"},
    {92, "Access Swed/Finnish"},
    {93, "Access Japanese"},
    {94, "FoxPro German 437"},
    {95, "FoxPro Nordic 437"},
    {96, "FoxPro Nordic 850"},
    {97, "FoxPro German 1252"},
    {98, "FoxPro Nordic 1252"},
    {100, "Paradox Czech 852"},
    {101, "pdx ISO L_2"},
    {102, "Paradox Polish 852"},
    {103, "Paradox Cyrr 866"},
    {104, "Paradox Hun 852"},
    {105, "Paradox Greek GR437"},
    {107, "Paradox 'hebrew'"},
    {109, "Paradox Slovene 852"},
    {110, "Paradox 'turk'"},
    {113, "Paradox BUL 868"},
    {116, "Borland ANSI Arabic"},
    {117, "Paradox ANSI HEBREW"},
    {120, "Pdox ANSI Czech"},
    {121, "pdx Czech 852"},
    {122, "pdx Czech 867"},
    {123, "Paradox Czech 867"},
    {124, "pdx ANSI Czech"},
    {125, "Pdox ANSI Polish"},
    {126, "Pdox ANSI Cyrillic"},
    {127, "Pdox ANSI Hun."},
    {128, "Pdox ANSI Greek"},
    {130, "Pdox ANSI Slovene"},
    {131, "Pdox ANSI Turkish"},
    {133, "Hebrew dBASE"},
    {134, "dBASE ELL GR437"},
    {135, "dBASE SLO cp852"},
    {136, "dBASE TRK cp857"},
    {142, "dBASE BUL 868"},
    {145, "Access Greece"},
    {146, "pdx ANSI ISO"},
    {148, "Pdox ANSI Bulgaria"},
    {155, "FoxPro Czech 1250"},
    {156, "FoxPro Czech DOS895"},
    {199, "Pdox 'ascii' Japan"},
    {201, "SQL Link ROMAN8"},
    {202, "Oracle SQL WE850"},
    {203, "Sybase SQL Dic850"},
    {204, "Sybase SQL Dic437"},
    {205, "DB2 SQL ANSI"},
    {209, "MSSQL ANSI Greek"},
};
// clang-format on

}  // namespace

void print_language_ids()
{
    std::fputs("List of Language IDs for dBase Files.\n", stdout);
    std::fputs("Compiled by Quarnell ", stdout);
    std::fputs("and posted to news:comp.databases.xbase.fox\non 11 May 2003.\n", stdout);
    std::fputs("Some of these values look a bit obscure, but in most cases those with the\n",
               stdout);
    std::fputs("'dBASE' prefix will do.\n\n", stdout);
    std::fputs("Dec\tIdentifier\n", stdout);
    for (const language_id& entry : language_ids)
        std::printf("%d: \t%s\n", entry.id, entry.identifier);
}
