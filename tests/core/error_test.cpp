/*
 * Follows one Error chain that carries a system code or the kinds of two layers through
 * Error::wrap, and checks that each is found again from the outermost error.
 */
#include "core/error.h"

#include <gtest/gtest.h>

namespace tunevane {
namespace {

// A layer's kinds, numbered like core's so that only the domain tells them apart.
enum class LayerKind { first, second };

}  // namespace

// Stands outside the unnamed namespaces because a variable template can only be specialized in a
// namespace that encloses it.
template <>
inline constexpr bool isErrorKind<LayerKind> = true;

namespace {

TEST(ErrorSystemCode, IsKeptBesideTheTextAndFoundThroughWrappers) {
  const Error plain("no system failure");
  EXPECT_FALSE(plain.systemCode().has_value());
  const Error wrapped = Error::wrap("opening the list: ", Error::fromSystem("denied", 13));
  EXPECT_EQ(wrapped.message(), "opening the list: denied");
  EXPECT_EQ(wrapped.systemCode(), 13);
}

TEST(ErrorKinds, AreAskedForAcrossTheChainAndNeverMistakenForAnotherLayersKind) {
  const Error error = Error::wrap("outer: ", Error("inner", LayerKind::second), ErrorKind::held);
  EXPECT_TRUE(error.is(ErrorKind::held));
  EXPECT_TRUE(error.is(LayerKind::second));
  EXPECT_FALSE(error.is(LayerKind::first));
  // Same number, other layer.
  EXPECT_FALSE(error.is(ErrorKind::missing));
  EXPECT_FALSE(Error("plain").is(LayerKind::first));
  EXPECT_TRUE(Error("plain").is(ErrorKind::other));

  ASSERT_NE(error.find<LayerKind>(), nullptr);
  EXPECT_EQ(error.find<LayerKind>()->message(), "inner");
  EXPECT_EQ(error.find<LayerKind>()->kind().as<LayerKind>(), LayerKind::second);
  // The outer error's own kind is ErrorKind::held, so as() yields nothing here although find()
  // reached the LayerKind one link further in.
  EXPECT_EQ(error.kind().as<LayerKind>(), std::nullopt);
}

}  // namespace
}  // namespace tunevane
