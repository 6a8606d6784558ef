#!/bin/sh
# A long campaign of group kills against PACK with real zip, arj, 7z and arc:
# the packer and its archiver killed together at random moments, every
# packet accounted for by its content after every kill.
#
#   scripts/kill-campaign.sh [kills] [build-dir]
#
# Default: 240 kills in ./build (about ten minutes on two cores). Prints
# "kill campaign: <kills> kills, <packets> packets, <lost> lost,
# <misrouted> misrouted, <twice> twice, <unlisted> unlisted"; the suite runs
# the same test with 12 kills.
set -eu
kills=${1:-240}
build=${2:-build}
cmake --build "$build" --target e2e_test >/dev/null
BUNDOR_KILL_CAMPAIGN=$kills "$build/e2e_test" \
  --gtest_filter='KillCampaignTest.*' --gtest_color=no |
  grep -E "kill campaign|OK|FAILED|Failure|lost|misrouted|twice|unlisted"
