// The movies the front end asks for, made as the game's CD holds them: AVI
// files of Cinepak pictures. The demo CD's introduction, defeat and end
// movies are pictures of words on a dark ground ("FIM" for the campaign's
// end), a bar growing under the word as they play, with a soft tone as their
// sound; the front end's CD has a few pictures of pattern for each.
//
// Every picture is drawn in whole 4 x 4 blocks of one colour, so that a
// Cinepak frame carries it exactly: a V1 codebook of the movie's colours and
// one entry a block.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "util/bytes.hpp"

namespace ov_test {

// The demo's movies: 640 x 480 pictures, 80 ms apart.
inline constexpr int kDemoMovieWidth = 640;
inline constexpr int kDemoMovieHeight = 480;
inline constexpr std::uint32_t kDemoMovieMicroseconds = 80'000;
// Their pictures: the introduction and the defeat movie 3.2 s, the end
// movie 4.8 s.
inline constexpr int kDemoIntroductionPictures = 40;
inline constexpr int kDemoDefeatPictures = 40;
inline constexpr int kDemoEndPictures = 60;
// The colours of the demo's movies: the ground, the words, the bar.
inline constexpr std::uint8_t kDemoMovieGround[3] = {16, 20, 48};
inline constexpr std::uint8_t kDemoMovieInk[3] = {240, 240, 240};
inline constexpr std::uint8_t kDemoMovieGold[3] = {252, 220, 40};
// The word of each movie: its top row, and the pixels a dot of the font
// takes each way (a word too long for the picture at this scale is drawn
// smaller, on whole blocks).
inline constexpr int kDemoMovieWordTop = 112;
inline constexpr int kDemoMovieWordScale = 24;

// The introduction ("DEMONSTRACAO"), the defeat movie ("DERROTA") and the
// campaign's end movie ("FIM", and that the demo's campaign is over).
ov_core::Bytes demo_introduction_movie();
ov_core::Bytes demo_defeat_movie();
ov_core::Bytes demo_end_movie();

// A short movie of the front end's CD: `pictures` pictures of 64 x 48 pixels
// of pattern (`step` shifts it), 66,667 microseconds apart, without sound.
ov_core::Bytes short_front_end_movie(int pictures, int step);

// The demo's three movies by their files in the CD folder (the movies the
// front end's names give, in movies/).
std::vector<std::pair<std::string, ov_core::Bytes>> demo_movie_files();

}  // namespace ov_test
