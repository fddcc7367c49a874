// The program banner: on screen before every job, in the report ahead of an INPUT job.
#pragma once
#include <array>
#include <string_view>

namespace klt {

struct Job;

inline constexpr std::array<std::string_view, 15> banner_lines{
    " *******   KELTRANO - 32-BIT VERSION   *******",
    " *                                           *",
    " *        Structural Analysis Program        *",
    " *                                           *   **    **  **        ********",
    " *                                           *   **   **   **           **",
    " *                                           *   **  **    **           **",
    " *                                           *   ** **     **           **",
    " *                                           *   ****      **           **",
    " *                                           *   ** **     **           **",
    " *                                           *   **  **    **           **",
    " *                                           *   **   **   **           **",
    " *                                           *   **    **  ********     **",
    " *                                           *",
    " *                                           *",
    " *********************************************",
};
inline constexpr std::string_view banner_release_line =
    " K E L T R A N O     Rel.8.3G     Windows 95/98/NT/2000/XP";

// Clears the screen and shows the banner there; prints it in the report when the module is INPUT.
void print_banner(Job& job);

}  // namespace klt
