#include "dialogue/simpson_core.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "dialogue/integration.h"
#include "dialogue/real_arithmetic.h"

// How the speculative road stays exact.
//
// Each stored value of the rule is RN53(RN64(v)) for the exact result v of
// one operation on doubles (a sum, a square, 4·f + s with 4·f exact). That
// equals the single rounding RN53(v) that SSE arithmetic gives, except when
// RN64(v) lands on a midpoint m between two doubles that v itself is not on.
// Then |v - m| is at most half the 64-bit spacing at m, 2^-11 of half the
// double gap g around m, so the exact error e = v - RN53(v) has
// |e| >= (g/2)(1 - 2^-11). Widening e by c = 1 + 2^-11 + 2^-21 carries it past
// the midpoint, so RN53(RN53(v) + c·e), one fused operation, is the
// neighbour of RN53(v) on the side of v. Moreover RN53(m) is the even one of
// the two doubles around m, so a difference also needs RN53(v) odd and that
// neighbour even; and neighbouring doubles differ by one in their encoding,
// so one bit operation on the two encodings tells it. Where it does not, the
// speculated value is exact. Where it does (about one step in two thousand
// on random data), the step is recomputed in extended precision from its
// speculated inputs. A real difference (about one step in four thousand) is
// repaired: that step takes the exact value and the rest of its block is
// speculated again. Reading encodings needs finite values, which the guards
// of each road make sure of; a block whose guard fails, or that meets a
// value that is not finite, is given up: it goes back to the straightforward
// road from its last exact pair, which raises what the straightforward form
// raises at the same evaluation. Since every check uses the speculated inputs
// of its own step, the checks do not depend on one another and run at the
// processor's throughput beside the two dependency chains, abscissa and sum.
//
// The abscissa chain is speculated differently: it adds an increment that
// makes a single rounding land where the double rounding does for every
// abscissa of one binade (IncrementAt), so a step near a midpoint is taken
// exactly for the whole binade instead of being repaired at every other
// evaluation. A block whose abscissae all lie in the increment's binade is
// proven by it (IncrementProvesAbscissae); any other block is filtered for
// any move of the widened value, not only the tie rule's, since its
// abscissae need not be the single roundings. Within the binade the proven
// abscissae are one arithmetic progression (ProgressionAt), so a block formed
// from it takes its abscissae four at a time, off the sum chain's path, and
// leaves the sum as the only dependency chain. A run that defeats
// speculation anyway (a sum step near a midpoint, squares below the exact
// range) goes straightforwardly, in runs of blocks that grow while it lasts.
//
// The exact errors come from error-free transformations: Fast2Sum for
// x + step and for s + 4·f (a per-block guard makes sure the first operand is
// never the smaller one), TwoSum for s + 4·sin x (Fast2Sum where the block's
// first sum lies far above every weighted sine), and a fused multiply-subtract
// for x·x (a per-block guard keeps x² out of the range where its error would
// underflow).

namespace {

// A block is checked whole before it is committed. 64 pairs keep the two
// buffers of the pipeline well inside the first-level cache and the work that
// a repair speculates again short, and spread the per-block work (the guards,
// the progression's test, the branch that a block with suspects mispredicts)
// over 128 evaluations.
constexpr std::int32_t kBlockPairs = 64;
constexpr std::int32_t kBlockAbscissae = 2 * kBlockPairs;
// Doubles in one AVX2 register; a loop step of the pipeline handles two.
constexpr std::int32_t kLanes = 4;
constexpr std::int32_t kPipelineStride = 2 * kLanes;
static_assert(kBlockAbscissae % kPipelineStride == 0);

constexpr double kOddWeight = 4.0;
constexpr double kEvenWeight = 2.0;

// c of the midpoint filter above: (1 - 2^-11)·c > 1.
constexpr double kMidpointWidening = 1.0 + 0x1p-11 + 0x1p-21;

constexpr double kLargestDouble = DBL_MAX;

// From |x| >= 2^-484 on, x² >= 2^-968 and the error of the rounded square is
// itself a double (it needs 53 bits below the square's exponent).
constexpr double kSmallestExactSquareRoot = 0x1p-484;

// An increment for the abscissa chain (IncrementAt).
struct AbscissaIncrement {
  double Value;
  double Origin;
  bool Exact;  // Value is RN64(Origin + step) - Origin
};

// The rule over one block. Index 0 holds the exact state before the block;
// index j the abscissa and the sum after the j-th evaluation of the block,
// speculated until the block is checked.
struct Block {
  double Abscissa[kBlockAbscissae + 1];
  double Sum[kBlockAbscissae + 1];
  // The increment of the abscissae speculated last.
  AbscissaIncrement Increment;
};

void StartBlock(Block& block, SimpsonState state) {
  block.Abscissa[0] = state.Abscissa;
  block.Sum[0] = state.Sum;
}

SimpsonState BlockStart(const Block& block) { return {block.Abscissa[0], block.Sum[0]}; }

SimpsonState BlockEnd(const Block& block) {
  return {block.Abscissa[kBlockAbscissae], block.Sum[kBlockAbscissae]};
}

double WeightOf(std::int32_t index) { return index % 2 == 1 ? kOddWeight : kEvenWeight; }

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The stored results of the straightforward road, without its raising: a
// value that would raise comes out infinite or NaN here.
double ExtendedSum(double x, double step) {
  return static_cast<double>(static_cast<long double>(x) + step);
}
double ExtendedSquare(double x) { return static_cast<double>(static_cast<long double>(x) * x); }
double ExtendedWeightedSum(double value, double weight, double sum) {
  return static_cast<double>(static_cast<long double>(value) * weight + sum);
}

// The increment that takes every abscissa of one binade, in one rounded
// double addition, to where the extended-then-double rounding of x + step
// takes it: RN64(origin + step) - origin, taken at one abscissa of the
// binade, its origin. The abscissae of a normal binade are multiples of its
// double unit, so of 2^11 of its extended units, and the extended rounding of
// x + step, ties included, moves each of them by the same amount while the
// sum stays in the binade; a single rounding of that exact sum to double is
// then the double rounding itself, midpoints and all. Where the difference
// is not exact or not a double (a step of more than half the origin), the
// step itself stands in, and nothing is proven by it.
AbscissaIncrement IncrementAt(double x, double step) {
  const long double sum = static_cast<long double>(x) + step;
  // Within a factor 2 of x, the rounded sum less x is exact (Sterbenz).
  const long double difference = sum - x;
  const double value = static_cast<double>(difference);
  const bool exact = std::fabs(step) <= std::fabs(x) / 2 && value == difference;
  return {exact ? value : step, x, exact};
}

std::uint64_t EncodingOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Sign and exponent field of a double: one value for each binade.
std::uint64_t BinadeOf(double x) { return EncodingOf(x) >> 52; }

// Whether the abscissae from first to last, each speculated as the one before
// plus the increment, are the extended-then-double roundings themselves: the
// increment is exact, and its origin, first and last lie in one normal
// binade. The abscissae run monotonically, so all of them lie in it, and so
// do their sums before rounding, except when they move towards zero and the
// last is the binade's lowest magnitude: a sum rounded up to it may lie below
// the binade, where the extended unit is finer.
inline bool IncrementProvesAbscissae(const AbscissaIncrement& increment, double first,
                                     double last) {
  constexpr std::uint64_t kExponentField = 0x7FF;
  const std::uint64_t binade = BinadeOf(first);
  const bool normal =
      ((binade & kExponentField) != 0) & ((binade & kExponentField) != kExponentField);
  const bool towardZero = std::signbit(increment.Value) != std::signbit(first);
  constexpr std::uint64_t kSignificandField = (std::uint64_t{1} << 52) - 1;
  const bool lowest = (EncodingOf(last) & kSignificandField) == 0;
  const bool originInBinade = BinadeOf(increment.Origin) == binade;
  const bool lastInBinade = BinadeOf(last) == binade;
  return increment.Exact & normal & originInBinade & lastInBinade & !(towardZero & lowest);
}

// The abscissae of a block as one arithmetic progression: the block's first
// abscissa plus j times Difference is its j-th, exactly.
struct AbscissaProgression {
  double Difference;
  bool Holds;
};

// Whether the given number of abscissae after x, each speculated as the one
// before plus the increment, are x + j·d for one d, and proven by the
// increment (IncrementProvesAbscissae). The abscissae of a binade are
// multiples of its unit u, so x + increment rounds to x plus the increment
// rounded to a multiple of u, the same for every x, unless the increment's
// part below u is exactly u/2. Then the tie goes to the even neighbour: every
// abscissa after x is even, and every step after the first is the same even
// multiple of u. So two equal steps from x show one d for the whole binade.
// Each x + j·d lies in the binade, so one fused operation forms it exactly.
AbscissaProgression ProgressionAt(const AbscissaIncrement& increment, double x,
                                  std::int32_t abscissae) {
  const double first = x + increment.Value;
  // Exact where the progression holds: x and first then lie in one binade.
  const double difference = first - x;
  const double second = first + increment.Value;
  const double last = std::fma(static_cast<double>(abscissae), difference, x);
  return {difference, second - first == difference && IncrementProvesAbscissae(increment, x, last)};
}

// Every block index is below this; returned when each step is proven exact.
constexpr std::int32_t kAllProven = kBlockAbscissae + 1;
// Returned when a block's guard fails and no step of it is proven.
constexpr std::int32_t kNoneProven = 0;

// A block is given up after this many repairs: steps that keep landing near
// midpoints would make every repair speculate the rest of the block again.
// A given-up block is finished straightforwardly from its last exact pair.
constexpr std::int32_t kRepairLimit = 3;

// How a repair ended: the block's end, and whether the block was given up.
struct RepairedBlock {
  SimpsonState End;
  bool GaveUp;
};

// After a given-up block the next blocks go straightforwardly, since what
// defeats speculation (a sum step close to half the sum's unit, squares
// below the exact range) lasts for many blocks: one block after a give-up,
// twice as many after each further give-up in a row, up to this many. So a
// run that speculation cannot help costs little more than the
// straightforward road, and one that it can loses at most a few blocks.
constexpr std::int32_t kLongestStraightRun = 64;

std::int32_t NextStraightRun(std::int32_t run) {
  return run == 0 ? 1 : std::min(2 * run, kLongestStraightRun);
}

// Ends a block whose step at index unproven could not be proven: the pairs
// before it stand, and the rest of the block's blockPairs are taken the
// straightforward way from the last of them, so that an error is raised at
// the evaluation where the straightforward form raises it.
SimpsonState FinishFromLastExactPair(const double* abscissae, const double* sums,
                                     std::int32_t unproven, double step, std::int32_t blockPairs) {
  const std::int32_t exactPairs = unproven == kNoneProven ? 0 : (unproven - 1) / 2;
  const SimpsonState exact{abscissae[2 * exactPairs], sums[2 * exactPairs]};
  return AdvancePairsStraightforward(exact, step, blockPairs - exactPairs);
}

// Of the indices first + i for each bit i of lanes, the first whose x² step
// (abscissa, square and sum) is not exactly the straightforward one built
// from its speculated predecessors, or whose values are not finite;
// kAllProven when there is none.
__attribute__((noinline, cold)) std::int32_t FirstInexactSquareStep(const Block& block, double step,
                                                                    std::int32_t first,
                                                                    unsigned lanes) {
  for (; lanes != 0; lanes &= lanes - 1) {
    const std::int32_t j = first + __builtin_ctz(lanes);
    const double x = block.Abscissa[j];
    if (!std::isfinite(x) || !SameBits(x, ExtendedSum(block.Abscissa[j - 1], step))) return j;
    const double square = ExtendedSquare(x);
    const double sum = block.Sum[j];
    if (!std::isfinite(square) || !std::isfinite(sum) ||
        !SameBits(sum, ExtendedWeightedSum(square, WeightOf(j), block.Sum[j - 1]))) {
      return j;
    }
  }
  return kAllProven;
}

// The abscissae of a block run monotonically from index 0 to its end, so
// their magnitudes are bounded by the two ends when both lie on one side of
// zero. Fast2Sum of x + step is then exact at every step when the nearer end
// is at least |step| from zero.
// Its conditions are combined without branches: the guard runs once a block
// on the pipeline's path.
inline bool AbscissaGuardHolds(double first, double last, double step) {
  const bool oneSide = ((first >= 0) & (last >= 0)) | ((first <= 0) & (last <= 0));
  return oneSide & (std::fabs(first) >= std::fabs(step)) & (std::fabs(last) >= std::fabs(step));
}

// For x² on top of the abscissa guard: every square's error is a double, and
// the sum, which never decreases, is at the block's start already at least
// the largest weighted square, so Fast2Sum of s + 4·f is exact. A finite sum
// at the block's end then bounds every value of the block: the filter, which
// reads only encodings, is never shown an infinity or a NaN.
// The block is given by its two ends, so that the pipeline can pass the
// chains' registers instead of reading back what it has just stored. A NaN
// fails every comparison, so the plain maximum needs no NaN rule.
inline bool SquareGuardHolds(SimpsonState start, SimpsonState end, double step) {
  const double first = start.Abscissa;
  const double last = end.Abscissa;
  const bool allZero = (first == 0) & (last == 0);
  const bool squaresExact = ((std::fabs(first) >= kSmallestExactSquareRoot) &
                             (std::fabs(last) >= kSmallestExactSquareRoot)) |
                            allZero;
  const double firstSquare = first * first;
  const double lastSquare = last * last;
  const double largestSquare = firstSquare > lastSquare ? firstSquare : lastSquare;
  return AbscissaGuardHolds(first, last, step) & squaresExact &
         (start.Sum >= largestSquare * kOddWeight) & (std::fabs(end.Sum) <= kLargestDouble);
}

inline bool SquareGuardHolds(const Block& block, double step) {
  return SquareGuardHolds(BlockStart(block), BlockEnd(block), step);
}

#define SIMPSON_SPECULATIVE_TARGET __attribute__((target("avx2,fma")))

// Bit 0 of each lane set where the stored value is odd and its error,
// widened, carries it to its even neighbour: the steps whose extended result
// may round differently. Every other bit is to be ignored.
SIMPSON_SPECULATIVE_TARGET inline __m256i OddMidpointSuspects(__m256d stored, __m256d error,
                                                              __m256d widening) {
  const __m256d widened = _mm256_fmadd_pd(error, widening, stored);
  return _mm256_andnot_si256(_mm256_castpd_si256(widened), _mm256_castpd_si256(stored));
}

// Bit 0 of each lane set where the error, widened, moves the stored value at
// all: the filter for a value that may not be the single rounding of its
// exact result (an abscissa speculated with an increment that proves
// nothing), which is then found too.
SIMPSON_SPECULATIVE_TARGET inline __m256i MidpointOrWrongSuspects(__m256d stored, __m256d error,
                                                                  __m256d widening) {
  const __m256d widened = _mm256_fmadd_pd(error, widening, stored);
  return _mm256_xor_si256(_mm256_castpd_si256(widened), _mm256_castpd_si256(stored));
}

// All ones when the abscissae of the block from index first on must be put
// through the filter, zero when their increment proves them.
template <typename AnyBlock>
SIMPSON_SPECULATIVE_TARGET inline __m256i AbscissaCheck(const AnyBlock& block, std::int32_t first,
                                                        std::int32_t last) {
  const bool proven =
      IncrementProvesAbscissae(block.Increment, block.Abscissa[first - 1], block.Abscissa[last]);
  return _mm256_set1_epi64x(proven ? 0 : -1);
}

// Bit 0 set in the lanes of indices j to j + 3 whose abscissa step may not
// be exact, as abscissaCheck (AbscissaCheck) asks.
SIMPSON_SPECULATIVE_TARGET inline __m256i AbscissaSuspects(const double* abscissae, std::int32_t j,
                                                           __m256d steps, __m256d widening,
                                                           __m256i abscissaCheck) {
  const __m256d x = _mm256_loadu_pd(abscissae + j);
  const __m256d previousX = _mm256_loadu_pd(abscissae + j - 1);
  const __m256d xError = _mm256_sub_pd(steps, _mm256_sub_pd(x, previousX));
  return _mm256_and_si256(abscissaCheck, MidpointOrWrongSuspects(x, xError, widening));
}

// The lanes of suspects (bit 0 of each) as four bits.
SIMPSON_SPECULATIVE_TARGET inline unsigned SuspectLanes(__m256i suspects) {
  return static_cast<unsigned>(
      _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_slli_epi64(suspects, 63))));
}

// Bit 0 set in the lanes of indices j to j + 3 whose abscissa, square or sum
// step may not be exact, for x² on a block whose guard holds; the abscissae
// as abscissaCheck (AbscissaCheck) asks. Without kFilterAbscissae the
// abscissae are taken as proven, as an all-zero abscissaCheck takes them.
// With kSquareThroughSum a square that may round to its even neighbour
// instead is suspect only where that neighbour may move the sum: the sum's
// exact error then grows by the weighted difference of the two squares, and
// that error, widened, is put through the filter for any move.
template <bool kFilterAbscissae = true, bool kSquareThroughSum = false>
SIMPSON_SPECULATIVE_TARGET inline __m256i SquareSuspects(const Block& block, std::int32_t j,
                                                         __m256d steps, __m256d weights,
                                                         __m256d widening, __m256i abscissaCheck) {
  const __m256d x = _mm256_loadu_pd(block.Abscissa + j);
  __m256i suspects = _mm256_setzero_si256();
  if constexpr (kFilterAbscissae) {
    suspects = AbscissaSuspects(block.Abscissa, j, steps, widening, abscissaCheck);
  }

  const __m256d square = _mm256_mul_pd(x, x);
  const __m256d squareError = _mm256_fmsub_pd(x, x, square);
  const __m256d widenedSquare = _mm256_fmadd_pd(squareError, widening, square);
  const __m256i squareSuspects =
      _mm256_andnot_si256(_mm256_castpd_si256(widenedSquare), _mm256_castpd_si256(square));

  const __m256d sum = _mm256_loadu_pd(block.Sum + j);
  const __m256d previousSum = _mm256_loadu_pd(block.Sum + j - 1);
  // 4·f is exact, so one fused operation gives Fast2Sum's exact error.
  const __m256d sumError = _mm256_fmsub_pd(square, weights, _mm256_sub_pd(sum, previousSum));
  suspects = _mm256_or_si256(suspects, OddMidpointSuspects(sum, sumError, widening));
  if constexpr (kSquareThroughSum) {
    // The other square's error is rounded once, far inside the widening's
    // margin; a move by more than one double is caught by the comparison.
    const __m256d otherError =
        _mm256_fmadd_pd(_mm256_sub_pd(widenedSquare, square), weights, sumError);
    const __m256d widenedSum = _mm256_fmadd_pd(otherError, widening, sum);
    const __m256i moved = _mm256_castpd_si256(_mm256_cmp_pd(widenedSum, sum, _CMP_NEQ_UQ));
    return _mm256_or_si256(suspects, _mm256_and_si256(squareSuspects, moved));
  } else {
    return _mm256_or_si256(suspects, squareSuspects);
  }
}

// The weights of four consecutive evaluations starting at an odd index.
SIMPSON_SPECULATIVE_TARGET inline __m256d LaneWeights() {
  return _mm256_setr_pd(kOddWeight, kEvenWeight, kOddWeight, kEvenWeight);
}

// The weights of four consecutive evaluations from index j on.
SIMPSON_SPECULATIVE_TARGET inline __m256d LaneWeightsFrom(std::int32_t j) {
  return j % 2 == 1 ? LaneWeights()
                    : _mm256_setr_pd(kEvenWeight, kOddWeight, kEvenWeight, kOddWeight);
}

SIMPSON_SPECULATIVE_TARGET std::int32_t FirstUnprovenSquareStep(const Block& block, double step,
                                                                std::int32_t first);

// The first index of the four from j on whose step is not exact, of those
// that the filter finds suspect; kAllProven when there is none.
SIMPSON_SPECULATIVE_TARGET inline std::int32_t FirstInexactSquareStepOfGroup(
    const Block& block, double step, std::int32_t j, __m256d steps, __m256d widening,
    __m256i abscissaCheck) {
  const unsigned lanes = SuspectLanes(
      SquareSuspects<true, true>(block, j, steps, LaneWeightsFrom(j), widening, abscissaCheck));
  return lanes == 0 ? kAllProven : FirstInexactSquareStep(block, step, j, lanes);
}

// The first index of a block whose guard holds that is not proven exact,
// given its suspects by group of four lanes from index 1 on: only the
// suspect lanes are checked, in order; kAllProven when none is inexact.
__attribute__((noinline, cold)) SIMPSON_SPECULATIVE_TARGET std::int32_t FirstInexactSuspectStep(
    const Block& block, double step, const __m256i (&groupSuspects)[kBlockAbscissae / kLanes]) {
  const __m256d steps = _mm256_set1_pd(step);
  const __m256d widening = _mm256_set1_pd(kMidpointWidening);
  const __m256i abscissaCheck = AbscissaCheck(block, 1, kBlockAbscissae);
  for (std::int32_t group = 0; group < kBlockAbscissae / kLanes; ++group) {
    if (SuspectLanes(groupSuspects[group]) == 0) continue;
    const std::int32_t inexact = FirstInexactSquareStepOfGroup(block, step, 1 + group * kLanes,
                                                               steps, widening, abscissaCheck);
    if (inexact != kAllProven) return inexact;
  }
  return kAllProven;
}

// Both chains of x² over the block in double arithmetic, from (x, sum), which
// are left at the block's end: what the straightforward road computes, with
// single roundings. With kProgression the abscissae are the progression's
// (ProgressionAt), formed four at a time beside the sum chain, and so are
// their weighted squares; otherwise each is the one before plus the
// increment. When previous is given, its steps are put through the filter in
// the same loop, off the sum chain's path, the abscissae only with
// kFilterAbscissae, and the verdicts are gathered so that the block costs
// one branch; the result is the first index of previous not proven exact
// (kAllProven when all are). The chains stay in registers from block to
// block.
template <bool kProgression, bool kFilterAbscissae>
SIMPSON_SPECULATIVE_TARGET __attribute__((always_inline)) inline std::int32_t SpeculateSquareBlock(
    Block& block, double step, const AbscissaIncrement& increment, double difference, double& x,
    double& sum, const Block* previous) {
  StartBlock(block, {x, sum});
  block.Increment = increment;
  // Held apart, so that the stores into the block do not make it reload.
  const double xIncrement = increment.Value;
  const __m256d steps = _mm256_set1_pd(step);
  const __m256d weights = LaneWeights();
  const __m256d widening = _mm256_set1_pd(kMidpointWidening);
  // kFilterAbscissae is chosen where previous's increment does not prove it.
  const __m256i abscissaCheck = _mm256_set1_epi64x(kFilterAbscissae ? -1 : 0);
  // Every x + j·d of the block is a double of the binade, so each fused
  // operation and each sum of two of them below is exact.
  const __m256d differences = _mm256_set1_pd(difference);
  const __m256d origin = _mm256_set1_pd(x);
  __m256d lowerAbscissae = _mm256_fmadd_pd(_mm256_setr_pd(1, 2, 3, 4), differences, origin);
  __m256d upperAbscissae = _mm256_fmadd_pd(_mm256_setr_pd(5, 6, 7, 8), differences, origin);
  const __m256d strideDifferences = _mm256_set1_pd(kPipelineStride * difference);
  if constexpr (kProgression) x = std::fma(static_cast<double>(kBlockAbscissae), difference, x);
  __m256i suspects = _mm256_setzero_si256();
  // Kept by group of four lanes, so that a block with suspects checks only
  // theirs exactly.
  __m256i groupSuspects[kBlockAbscissae / kLanes];
  for (std::int32_t j = 1; j <= kBlockAbscissae; j += kPipelineStride) {
    if constexpr (kProgression) {
      _mm256_storeu_pd(block.Abscissa + j, lowerAbscissae);
      _mm256_storeu_pd(block.Abscissa + j + kLanes, upperAbscissae);
      alignas(32) double weighted[kPipelineStride];
      _mm256_store_pd(weighted,
                      _mm256_mul_pd(_mm256_mul_pd(lowerAbscissae, lowerAbscissae), weights));
      _mm256_store_pd(weighted + kLanes,
                      _mm256_mul_pd(_mm256_mul_pd(upperAbscissae, upperAbscissae), weights));
      for (std::int32_t i = 0; i < kPipelineStride; ++i) {
        sum += weighted[i];
        block.Sum[j + i] = sum;
      }
      lowerAbscissae = _mm256_add_pd(lowerAbscissae, strideDifferences);
      upperAbscissae = _mm256_add_pd(upperAbscissae, strideDifferences);
    } else {
      for (std::int32_t i = j; i < j + kPipelineStride; i += 2) {
        x += xIncrement;
        block.Abscissa[i] = x;
        sum += x * x * kOddWeight;
        block.Sum[i] = sum;
        x += xIncrement;
        block.Abscissa[i + 1] = x;
        sum += x * x * kEvenWeight;
        block.Sum[i + 1] = sum;
      }
    }
    if (previous != nullptr) {
      const std::int32_t group = (j - 1) / kLanes;
      groupSuspects[group] =
          SquareSuspects<kFilterAbscissae>(*previous, j, steps, weights, widening, abscissaCheck);
      groupSuspects[group + 1] = SquareSuspects<kFilterAbscissae>(*previous, j + kLanes, steps,
                                                                  weights, widening, abscissaCheck);
      suspects = _mm256_or_si256(suspects, groupSuspects[group]);
      suspects = _mm256_or_si256(suspects, groupSuspects[group + 1]);
    }
  }
  if (__builtin_expect(_mm256_testz_si256(suspects, _mm256_set1_epi64x(1)), 1)) return kAllProven;
  return FirstInexactSuspectStep(*previous, step, groupSuspects);
}

// The next block speculated from (x, sum) as SpeculateSquareBlock does, on
// the road that fits: the increment is taken again where the abscissae have
// left its binade, the abscissae are a progression where ProgressionAt shows
// one, and the previous block's abscissae are filtered only where its
// increment does not prove them.
SIMPSON_SPECULATIVE_TARGET __attribute__((always_inline)) inline std::int32_t
SpeculateSquareBlockOnItsRoad(Block& block, double step, AbscissaIncrement& increment, double& x,
                              double& sum, const Block* previous) {
  if (!increment.Exact || BinadeOf(x) != BinadeOf(increment.Origin)) {
    increment = IncrementAt(x, step);
  }
  const AbscissaProgression progression = ProgressionAt(increment, x, kBlockAbscissae);
  const bool filter =
      previous != nullptr && !IncrementProvesAbscissae(previous->Increment, previous->Abscissa[0],
                                                       previous->Abscissa[kBlockAbscissae]);
  const double d = progression.Difference;
  if (progression.Holds) {
    return filter ? SpeculateSquareBlock<true, true>(block, step, increment, d, x, sum, previous)
                  : SpeculateSquareBlock<true, false>(block, step, increment, d, x, sum, previous);
  }
  return filter ? SpeculateSquareBlock<false, true>(block, step, increment, d, x, sum, previous)
                : SpeculateSquareBlock<false, false>(block, step, increment, d, x, sum, previous);
}

// The chains of x² again from index first to the block's end, the abscissae
// advanced by the increment taken at index first - 1.
void RespeculateSquareBlock(Block& block, double step, std::int32_t first) {
  double x = block.Abscissa[first - 1];
  double sum = block.Sum[first - 1];
  block.Increment = IncrementAt(x, step);
  const double increment = block.Increment.Value;
  for (std::int32_t j = first; j <= kBlockAbscissae; ++j) {
    x += increment;
    block.Abscissa[j] = x;
    sum += x * x * WeightOf(j);
    block.Sum[j] = sum;
  }
}

// The first index from first on not proven exact, for a block on its own.
SIMPSON_SPECULATIVE_TARGET std::int32_t FirstUnprovenSquareStep(const Block& block, double step,
                                                                std::int32_t first) {
  if (!SquareGuardHolds(block, step)) return kNoneProven;
  const __m256d steps = _mm256_set1_pd(step);
  const __m256d widening = _mm256_set1_pd(kMidpointWidening);
  const __m256i abscissaCheck = AbscissaCheck(block, first, kBlockAbscissae);
  for (std::int32_t j = first; j <= kBlockAbscissae; j += kLanes) {
    // The last group may reach back over lanes already proven.
    const std::int32_t group = j + kLanes - 1 <= kBlockAbscissae ? j : kBlockAbscissae - kLanes + 1;
    const std::int32_t inexact =
        FirstInexactSquareStepOfGroup(block, step, group, steps, widening, abscissaCheck);
    if (inexact != kAllProven) return inexact;
  }
  return kAllProven;
}

// Makes a block exact from the first unproven index on and returns its end:
// the exact step is taken there and the rest speculated and checked again.
// A block whose guard fails, that meets a value the straightforward road
// would raise on, or that reaches the repair limit, is given up.
__attribute__((noinline)) RepairedBlock RepairSquareBlock(Block& block, double step,
                                                          std::int32_t unproven) {
  for (std::int32_t repairs = 0;
       unproven != kAllProven && unproven != kNoneProven && repairs < kRepairLimit; ++repairs) {
    const std::int32_t j = unproven;
    const double x = ExtendedSum(block.Abscissa[j - 1], step);
    const double square = ExtendedSquare(x);
    const double sum = ExtendedWeightedSum(square, WeightOf(j), block.Sum[j - 1]);
    if (!std::isfinite(x) || !std::isfinite(square) || !std::isfinite(sum)) break;
    block.Abscissa[j] = x;
    block.Sum[j] = sum;
    if (j == kBlockAbscissae) {
      unproven = SquareGuardHolds(block, step) ? kAllProven : kNoneProven;
    } else {
      RespeculateSquareBlock(block, step, j + 1);
      unproven = FirstUnprovenSquareStep(block, step, j + 1);
    }
  }
  if (unproven == kAllProven) return {BlockEnd(block), false};
  return {FinishFromLastExactPair(block.Abscissa, block.Sum, unproven, step, kBlockPairs), true};
}

// Where a run of the pipeline stopped: after its last block, or after a
// block it gave up.
struct PipelineStop {
  SimpsonState State;
  std::int32_t BlocksLeft;
  std::int32_t ProvenBlocks;
  bool GaveUp;
};

SIMPSON_SPECULATIVE_TARGET PipelineStop RunSquarePipeline(SimpsonState state, double step,
                                                          std::int32_t blocksLeft) {
  // A two-stage pipeline: while one block is speculated, the one before it is
  // checked. A block found inexact is repaired, and the block after it is
  // speculated again from the repaired end.
  Block blocks[2];
  Block* current = &blocks[0];
  Block* next = &blocks[1];
  double x = state.Abscissa;
  double sum = state.Sum;
  // Taken again after every repair: a binade whose steps land near
  // midpoints is met by a repair first.
  AbscissaIncrement increment = IncrementAt(x, step);
  SpeculateSquareBlockOnItsRoad(*current, step, increment, x, sum, nullptr);
  for (std::int32_t proven = 0;; ++proven) {
    const bool last = --blocksLeft == 0;
    std::int32_t unproven = kNoneProven;
    if (last) {
      unproven = FirstUnprovenSquareStep(*current, step, 1);
    } else if (SquareGuardHolds(BlockStart(*current), {x, sum}, step)) {
      unproven = SpeculateSquareBlockOnItsRoad(*next, step, increment, x, sum, current);
    }
    if (__builtin_expect(unproven != kAllProven, 0)) {
      const RepairedBlock repaired = RepairSquareBlock(*current, step, unproven);
      if (repaired.GaveUp || last) {
        return {repaired.End, blocksLeft, proven + (repaired.GaveUp ? 0 : 1), repaired.GaveUp};
      }
      x = repaired.End.Abscissa;
      sum = repaired.End.Sum;
      increment = IncrementAt(x, step);
      SpeculateSquareBlockOnItsRoad(*next, step, increment, x, sum, nullptr);
    }
    if (last) return {{x, sum}, 0, proven + 1, false};
    Block* checked = current;
    current = next;
    next = checked;
  }
}

SIMPSON_SPECULATIVE_TARGET SimpsonState AdvanceSquarePairsSpeculatively(SimpsonState state,
                                                                        double step,
                                                                        std::int32_t pairs) {
  std::int32_t blocksLeft = pairs / kBlockPairs;
  std::int32_t straightRun = 0;
  while (blocksLeft > 0) {
    const PipelineStop stop = RunSquarePipeline(state, step, blocksLeft);
    state = stop.State;
    blocksLeft = stop.BlocksLeft;
    if (!stop.GaveUp) continue;
    straightRun = NextStraightRun(stop.ProvenBlocks > 0 ? 0 : straightRun);
    const std::int32_t run = std::min(straightRun, blocksLeft);
    state = AdvancePairsStraightforward(state, step, run * kBlockPairs);
    blocksLeft -= run;
  }
  return AdvancePairsStraightforward(state, step, pairs % kBlockPairs);
}

// Sine blocks are longer than the square's: the per-block work (the guards
// and the one branch on the gathered checks) is spread over more
// evaluations, while a repair, which evaluates the rest of its block again,
// stays rare (a few blocks in a hundred).
constexpr std::int32_t kSineBlockPairs = 64;
constexpr std::int32_t kSineBlockAbscissae = 2 * kSineBlockPairs;
static_assert(kSineBlockAbscissae % kLanes == 0);
constexpr std::int32_t kSineAllProven = kSineBlockAbscissae + 1;

// The rule over one block of sines, as Block, with the integrand value at
// each abscissa (index 0 unused).
struct SineBlock {
  double Abscissa[kSineBlockAbscissae + 1];
  double Sum[kSineBlockAbscissae + 1];
  double Value[kSineBlockAbscissae + 1];
  // The increment of the abscissae speculated last.
  AbscissaIncrement Increment;
};

// From this magnitude on the processor's sine reports its argument as out of
// range, and the integrand takes 0 there.
constexpr double kSineArgumentLimit = 0x1p63;

// A block starting at |x| <= 2^62 with |step| <= 2^52 stays below 2^63 in
// every abscissa, speculated or exact, however its steps round; there
// Integrand's sin x is the library's sine of the abscissa, with no check.
constexpr double kSineBlockStartLimit = 0x1p62;
constexpr double kSineBlockStepLimit = 0x1p52;

bool SineRangeHolds(double x, double step) {
  return std::fabs(x) <= kSineBlockStartLimit && std::fabs(step) <= kSineBlockStepLimit;
}

// Integrand's sin x for a finite x, called directly.
double SineOfFinite(double x) { return std::fabs(x) >= kSineArgumentLimit ? 0.0 : std::sin(x); }

// Both chains and the sines of a block in double arithmetic from index first
// to its end, each step built from the stored values before it, the
// abscissae advanced by the increment taken at index first - 1. Nothing but
// the block lives across the calls of the sine, so the loop is the bare loop
// with three stores more. Needs SineRangeHolds at the block's start.
void SpeculateSines(SineBlock& block, double step, std::int32_t first) {
  std::int32_t j = first;
  double x = block.Abscissa[j - 1];
  double sum = block.Sum[j - 1];
  block.Increment = IncrementAt(x, step);
  const double increment = block.Increment.Value;
  if (j % 2 == 0) {
    x += increment;
    block.Abscissa[j] = x;
    const double value = std::sin(x);
    block.Value[j] = value;
    sum += value * kEvenWeight;
    block.Sum[j] = sum;
    ++j;
  }
  for (; j < kSineBlockAbscissae; j += 2) {
    x += increment;
    block.Abscissa[j] = x;
    const double oddValue = std::sin(x);
    block.Value[j] = oddValue;
    sum += oddValue * kOddWeight;
    block.Sum[j] = sum;
    x += increment;
    block.Abscissa[j + 1] = x;
    const double evenValue = std::sin(x);
    block.Value[j + 1] = evenValue;
    sum += evenValue * kEvenWeight;
    block.Sum[j + 1] = sum;
  }
}

// The sum chain alone from index first on, over the block's values.
void SpeculateSineSums(SineBlock& block, std::int32_t first) {
  for (std::int32_t j = first; j <= kSineBlockAbscissae; ++j) {
    block.Sum[j] = block.Sum[j - 1] + block.Value[j] * WeightOf(j);
  }
}

// A whole block as SpeculateSines speculates it. Where the increment taken at
// the block's start shows a progression (ProgressionAt), the abscissae are
// formed four at a time first, and the loop over the sines carries the sum
// chain alone.
SIMPSON_SPECULATIVE_TARGET void SpeculateSineBlock(SineBlock& block, double step) {
  const double origin = block.Abscissa[0];
  const AbscissaIncrement increment = IncrementAt(origin, step);
  const AbscissaProgression progression = ProgressionAt(increment, origin, kSineBlockAbscissae);
  if (!progression.Holds) {
    SpeculateSines(block, step, 1);
    return;
  }
  block.Increment = increment;
  // Every origin + j·d of the block is a double of the binade, so each fused
  // operation forms it exactly.
  const __m256d differences = _mm256_set1_pd(progression.Difference);
  const __m256d origins = _mm256_set1_pd(origin);
  const __m256d laneCount = _mm256_set1_pd(kLanes);
  __m256d indices = _mm256_setr_pd(1, 2, 3, 4);
  for (std::int32_t j = 1; j <= kSineBlockAbscissae; j += kLanes) {
    _mm256_storeu_pd(block.Abscissa + j, _mm256_fmadd_pd(indices, differences, origins));
    indices = _mm256_add_pd(indices, laneCount);
  }
  double sum = block.Sum[0];
  for (std::int32_t j = 1; j <= kSineBlockAbscissae; j += 2) {
    const double oddValue = std::sin(block.Abscissa[j]);
    block.Value[j] = oddValue;
    sum += oddValue * kOddWeight;
    block.Sum[j] = sum;
    const double evenValue = std::sin(block.Abscissa[j + 1]);
    block.Value[j + 1] = evenValue;
    sum += evenValue * kEvenWeight;
    block.Sum[j + 1] = sum;
  }
}

// From this magnitude of a block's first sum on, every sum of the block is
// at least 4 in magnitude, so never below a weighted sine: each step changes
// the sum by at most 4 and rounds monotonically.
constexpr double kSineFastSumLimit = kOddWeight * (kSineBlockAbscissae + 1);

// Bit 0 set in the lanes of indices j to j + 3 whose abscissa step or sum
// step may not be exact. The sum's error is TwoSum's, since the values change
// sign and either operand may be the larger, or with kFastSum, on a block
// whose first sum reaches kSineFastSumLimit, Fast2Sum's. The abscissae as
// abscissaCheck (AbscissaCheck) asks, or, without kFilterAbscissae, taken as
// proven. Every value here is finite: the abscissae stay below 2^63 and a sum
// of at most 2^31 weighted sines below 2^34.
template <bool kFilterAbscissae = true, bool kFastSum = false>
SIMPSON_SPECULATIVE_TARGET inline __m256i SineSuspects(const SineBlock& block, std::int32_t j,
                                                       __m256d steps, __m256d weights,
                                                       __m256d widening, __m256i abscissaCheck) {
  __m256i suspects = _mm256_setzero_si256();
  if constexpr (kFilterAbscissae) {
    suspects = AbscissaSuspects(block.Abscissa, j, steps, widening, abscissaCheck);
  }

  const __m256d sum = _mm256_loadu_pd(block.Sum + j);
  const __m256d previous = _mm256_loadu_pd(block.Sum + j - 1);
  const __m256d value = _mm256_loadu_pd(block.Value + j);
  const __m256d weightedPart = _mm256_sub_pd(sum, previous);
  __m256d error;
  if constexpr (kFastSum) {
    // The weighted sine is exact, so one fused operation gives the error.
    error = _mm256_fmsub_pd(value, weights, weightedPart);
  } else {
    const __m256d weighted = _mm256_mul_pd(value, weights);
    const __m256d previousPart = _mm256_sub_pd(sum, weightedPart);
    error =
        _mm256_add_pd(_mm256_sub_pd(previous, previousPart), _mm256_sub_pd(weighted, weightedPart));
  }
  return _mm256_or_si256(suspects, OddMidpointSuspects(sum, error, widening));
}

// Whether the step at index j is exactly the straightforward one built from
// its stored predecessors, with a finite sum.
bool SineStepExact(const SineBlock& block, double step, std::int32_t j) {
  if (!SameBits(block.Abscissa[j], ExtendedSum(block.Abscissa[j - 1], step))) return false;
  const double sum = block.Sum[j];
  return std::isfinite(sum) &&
         SameBits(sum, ExtendedWeightedSum(block.Value[j], WeightOf(j), block.Sum[j - 1]));
}

// The start of the four-lane group at j, moved back over proven lanes when
// the block ends inside it.
std::int32_t SineGroup(std::int32_t j) {
  return j + kLanes - 1 <= kSineBlockAbscissae ? j : kSineBlockAbscissae - kLanes + 1;
}

// The first index from first on whose filtered step is not exact, lane by
// lane; kSineAllProven when there is none.
__attribute__((noinline, cold)) SIMPSON_SPECULATIVE_TARGET std::int32_t FirstInexactSineStep(
    const SineBlock& block, double step, std::int32_t first) {
  const __m256d steps = _mm256_set1_pd(step);
  const __m256d widening = _mm256_set1_pd(kMidpointWidening);
  const __m256i abscissaCheck = AbscissaCheck(block, first, kSineBlockAbscissae);
  for (std::int32_t j = first; j <= kSineBlockAbscissae; j += kLanes) {
    const std::int32_t group = SineGroup(j);
    unsigned lanes = SuspectLanes(
        SineSuspects(block, group, steps, LaneWeightsFrom(group), widening, abscissaCheck));
    for (; lanes != 0; lanes &= lanes - 1) {
      const std::int32_t k = group + __builtin_ctz(lanes);
      if (k >= first && !SineStepExact(block, step, k)) return k;
    }
  }
  return kSineAllProven;
}

// The verdicts of the steps from first on, gathered (bit 0 of each lane
// set where a step may not be exact), as SineSuspects gives them.
template <bool kFilterAbscissae, bool kFastSum>
SIMPSON_SPECULATIVE_TARGET __m256i GatherSineSuspects(const SineBlock& block, double step,
                                                      std::int32_t first, __m256i abscissaCheck) {
  const __m256d steps = _mm256_set1_pd(step);
  const __m256d widening = _mm256_set1_pd(kMidpointWidening);
  __m256i suspects = _mm256_setzero_si256();
  const __m256d weights = LaneWeightsFrom(first);
  std::int32_t j = first;
  for (; j + kLanes - 1 <= kSineBlockAbscissae; j += kLanes) {
    suspects = _mm256_or_si256(suspects, SineSuspects<kFilterAbscissae, kFastSum>(
                                             block, j, steps, weights, widening, abscissaCheck));
  }
  if (j <= kSineBlockAbscissae) {
    const std::int32_t group = SineGroup(j);
    suspects = _mm256_or_si256(
        suspects, SineSuspects<kFilterAbscissae, kFastSum>(
                      block, group, steps, LaneWeightsFrom(group), widening, abscissaCheck));
  }
  return suspects;
}

// The first index from first on not proven exact: kNoneProven when the
// block's abscissa guard fails.
SIMPSON_SPECULATIVE_TARGET std::int32_t FirstUnprovenSineStep(const SineBlock& block, double step,
                                                              std::int32_t first) {
  if (!AbscissaGuardHolds(block.Abscissa[0], block.Abscissa[kSineBlockAbscissae], step)) {
    return kNoneProven;
  }
  const __m256i abscissaCheck = AbscissaCheck(block, first, kSineBlockAbscissae);
  const bool filter = !_mm256_testz_si256(abscissaCheck, abscissaCheck);
  const bool fastSum = std::fabs(block.Sum[0]) >= kSineFastSumLimit;
  // One branch for the block: the lanes' verdicts are gathered first.
  __m256i suspects;
  if (filter) {
    suspects = fastSum ? GatherSineSuspects<true, true>(block, step, first, abscissaCheck)
                       : GatherSineSuspects<true, false>(block, step, first, abscissaCheck);
  } else {
    suspects = fastSum ? GatherSineSuspects<false, true>(block, step, first, abscissaCheck)
                       : GatherSineSuspects<false, false>(block, step, first, abscissaCheck);
  }
  if (__builtin_expect(_mm256_testz_si256(suspects, _mm256_set1_epi64x(1)), 1)) {
    return kSineAllProven;
  }
  return FirstInexactSineStep(block, step, first);
}

// Makes a block exact from the first unproven index on and returns its end:
// the exact step is taken there and the rest speculated and checked again.
// A block whose guard fails, or whose sum leaves the double range, is taken
// straightforwardly from the last exact pair, which raises what the
// straightforward form raises at the same evaluation.
__attribute__((noinline)) RepairedBlock RepairSineBlock(SineBlock& block, double step,
                                                        std::int32_t unproven) {
  for (std::int32_t repairs = 0;
       unproven != kSineAllProven && unproven != kNoneProven && repairs < kRepairLimit; ++repairs) {
    const std::int32_t j = unproven;
    const double x = ExtendedSum(block.Abscissa[j - 1], step);
    const bool abscissaChanged = !SameBits(x, block.Abscissa[j]);
    if (abscissaChanged) {
      block.Abscissa[j] = x;
      block.Value[j] = SineOfFinite(x);
    }
    const double sum = ExtendedWeightedSum(block.Value[j], WeightOf(j), block.Sum[j - 1]);
    if (!std::isfinite(sum)) break;
    block.Sum[j] = sum;
    if (j < kSineBlockAbscissae) {
      if (abscissaChanged) {
        SpeculateSines(block, step, j + 1);
      } else {
        SpeculateSineSums(block, j + 1);
      }
      unproven = FirstUnprovenSineStep(block, step, j + 1);
    } else {
      unproven = AbscissaGuardHolds(block.Abscissa[0], block.Abscissa[kSineBlockAbscissae], step)
                     ? kSineAllProven
                     : kNoneProven;
    }
  }
  if (unproven == kSineAllProven) {
    return {{block.Abscissa[kSineBlockAbscissae], block.Sum[kSineBlockAbscissae]}, false};
  }
  return {FinishFromLastExactPair(block.Abscissa, block.Sum, unproven, step, kSineBlockPairs),
          true};
}

SIMPSON_SPECULATIVE_TARGET SimpsonState AdvanceSinePairsSpeculatively(SimpsonState state,
                                                                      double step,
                                                                      std::int32_t pairs) {
  // Each block runs the bare loop over the sine, storing its steps, and is
  // then checked whole at the processor's throughput; the block after it
  // starts from its proven end.
  SineBlock block;
  std::int32_t straightRun = 0;
  std::int32_t straightLeft = 0;
  for (std::int32_t blocksLeft = pairs / kSineBlockPairs; blocksLeft > 0; --blocksLeft) {
    if (straightLeft > 0 || !SineRangeHolds(state.Abscissa, step)) {
      state = AdvancePairsStraightforward(state, step, kSineBlockPairs);
      straightLeft -= straightLeft > 0 ? 1 : 0;
      continue;
    }
    block.Abscissa[0] = state.Abscissa;
    block.Sum[0] = state.Sum;
    SpeculateSineBlock(block, step);
    const std::int32_t unproven = FirstUnprovenSineStep(block, step, 1);
    if (__builtin_expect(unproven == kSineAllProven, 1)) {
      state = {block.Abscissa[kSineBlockAbscissae], block.Sum[kSineBlockAbscissae]};
      straightRun = 0;
      continue;
    }
    const RepairedBlock repaired = RepairSineBlock(block, step, unproven);
    state = repaired.End;
    straightRun = repaired.GaveUp ? NextStraightRun(straightRun) : 0;
    straightLeft = straightRun;
  }
  return AdvancePairsStraightforward(state, step, pairs % kSineBlockPairs);
}

}  // namespace

SimpsonCore PreferredSimpsonCore() {
  static const SimpsonCore preferred =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
          ? SimpsonCore::Speculative
          : SimpsonCore::Straightforward;
  return preferred;
}

SimpsonState AdvancePairsStraightforward(SimpsonState state, double step, std::int32_t pairs) {
  double x = state.Abscissa;
  double sum = state.Sum;
  for (std::int32_t i = 0; i < pairs; ++i) {
    x = StoreReal(static_cast<long double>(x) + step);
    sum = StoreReal(static_cast<long double>(Integrand(x)) * 4 + sum);
    x = StoreReal(static_cast<long double>(x) + step);
    sum = StoreReal(static_cast<long double>(Integrand(x)) * 2 + sum);
  }
  return {x, sum};
}

SimpsonState AdvancePairs(SimpsonState state, double step, std::int32_t pairs, SimpsonCore core) {
  // Infinite operands take part in no speculation: they can only come from
  // the limits, and their invalid operations are raised straightforwardly.
  const bool speculate = core == SimpsonCore::Speculative &&
                         PreferredSimpsonCore() == SimpsonCore::Speculative &&
                         pairs >= kBlockPairs && std::isfinite(step) &&
                         std::isfinite(state.Abscissa) && std::isfinite(state.Sum);
  if (speculate && IntegrandKind == kSquareKind) {
    return AdvanceSquarePairsSpeculatively(state, step, pairs);
  }
  if (speculate && IntegrandKind == kSineKind) {
    return AdvanceSinePairsSpeculatively(state, step, pairs);
  }
  return AdvancePairsStraightforward(state, step, pairs);
}
