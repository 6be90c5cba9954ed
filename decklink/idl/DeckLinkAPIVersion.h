// The DeckLink API version that these headers describe.
#pragma once

#define BLACKMAGIC_DECKLINK_API_VERSION 0x0c040000
#define BLACKMAGIC_DECKLINK_API_VERSION_STRING "12.4"
