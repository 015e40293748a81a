// SPDX-License-Identifier: Apache-2.0
// The exception classes, the message identifiers and the size-error function.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "expectations.hpp"
#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/message_identifiers.hpp"
#include "test_names.hpp"
#include "vantor/aligned_heap.hpp"
#include "vantor/message_exception.hpp"

namespace {

// Nearly all of this contract is checked by static_assert, so breaking it stops the build instead
// of failing a run. The traits ask from an unrelated context: a protected member counts as absent
// here although a derived class can still use it.
TEST(MessageException, ClassChainAndCopyContract) {
    static_assert(std::is_base_of_v<std::exception, Exception>);
    static_assert(std::is_base_of_v<Exception, AttributedException>);
    static_assert(std::is_base_of_v<AttributedException, MessageException>);
    static_assert(!std::is_copy_constructible_v<Exception>, "protected copy constructor");
    // Throwing by value, or catching by value, may copy the exception object. A copy that itself
    // threw at that point could end the program through std::terminate, hence the nothrow form of
    // the trait.
    static_assert(std::is_nothrow_copy_constructible_v<AttributedException>);
    static_assert(std::is_nothrow_copy_constructible_v<MessageException>);
    // Allows a MessageException to be deleted through a pointer to a base, where a non-virtual
    // destructor would be undefined behaviour.
    static_assert(std::has_virtual_destructor_v<MessageException>);
    // What is protected stays protected: only a derived class builds or
    // assigns the bases, and only a derived heap is constructed or copied.
    static_assert(!std::is_default_constructible_v<Exception>);
    static_assert(!std::is_default_constructible_v<AttributedException>);
    static_assert(!std::is_default_constructible_v<MessageException>);
    static_assert(!std::is_copy_assignable_v<Exception>);
    static_assert(!std::is_copy_assignable_v<AttributedException>);
    // The one class of the chain that outside code may assign. The two bases refuse it, since
    // assigning through a base reference would replace only the base part of a larger object.
    static_assert(std::is_nothrow_copy_assignable_v<MessageException>);
    static_assert(!std::is_default_constructible_v<vantor::aligned_heap>);
    static_assert(!std::is_copy_constructible_v<vantor::aligned_heap>);
    static_assert(!std::is_copy_assignable_v<vantor::aligned_heap>);
}

/// Reaches the protected constructors of the bases, as a derived exception does.
struct DerivedException : AttributedException {};

// Every what() in the hierarchy is its documented text: a handler prints it,
// and one that compares it must see the same text in every release.
TEST(ExceptionBases, EveryWhatIsItsDocumentedText) {
    // DerivedException declares no what() of its own, so a virtual call on it ends in
    // AttributedException's version; the row that goes through std::exception expects that text.
    const DerivedException derived;
    const char* const identifier = "component:area:Class:Condition";
    const MessageException message(identifier, "a", "", "", "");
    // The qualified calls switch off virtual dispatch, so each base answers with its own text. The
    // bad_alloc rows keep pointers obtained from temporaries that are destroyed before the loop
    // reads them, so those texts must outlive the exception object.
    const struct {
        const char* name;
        const char* text;
        const char* expected;
    } rows[] = {
        {"Exception", derived.Exception::what(), "vantor::Exception"},
        {"AttributedException", derived.AttributedException::what(), "vantor::AttributedException"},
        {"through std::exception", static_cast<const std::exception&>(derived).what(),
         "vantor::AttributedException"},
        {"MessageException: its identifier", static_cast<const std::exception&>(message).what(),
         identifier},
        {"bad_alloc_impl", vantor::bad_alloc_impl().what(), "vantor::bad_alloc: out of memory"},
        {"the out-of-memory exception", vantor::bad_alloc().what(),
         "vantor::bad_alloc: out of memory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.text, nullptr);
        EXPECT_STREQ(row.text, row.expected);
    }
    // EXPECT_EQ on two char pointers compares addresses, unlike the EXPECT_STREQ in the loop. As
    // the exception hands back the caller's pointer, an identifier must live at least as long as
    // every exception carrying it; string literals do.
    EXPECT_EQ(message.what(), identifier) << "the very pointer, not a copy";
}

// Every combination of empty and non-empty arguments comes back as given,
// from the exception and from a copy: four empty ones share the block that
// needs no allocation, any other combination must keep all four.
TEST(MessageException, EveryCombinationOfEmptyArgumentsReadsBack) {
    const std::string given[] = {"first", "second", "third", "fourth"};
    // Bit i of present decides whether argument i is filled. For example, 5 is binary 0101 and
    // gives "first", "", "third", ""; 0 leaves all four empty and 15 fills all four.
    for (unsigned present = 0; present < 16; ++present) {
        // Declared inside the loop so that each combination starts from four empty strings;
        // otherwise a text set in one pass would remain in the next.
        std::string arguments[4];
        for (unsigned i = 0; i < 4; ++i) {
            if ((present >> i) & 1u) arguments[i] = given[i];
        }
        SCOPED_TRACE("arguments \"" + arguments[0] + "\", \"" + arguments[1] + "\", \"" +
                     arguments[2] + "\", \"" + arguments[3] + "\"");
        const MessageException original("component:area:Class:Condition", arguments[0],
                                        arguments[1], arguments[2], arguments[3]);
        // The copy is made before anything is read, so the checks on the original also show that
        // copying left its arguments intact.
        const MessageException copy(original);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(original.argument(i), arguments[i]) << "argument " << i;
            EXPECT_EQ(copy.argument(i), arguments[i]) << "argument " << i << " of the copy";
        }
    }
}

// std::is_base_of is true even for a private or ambiguous base, which a handler could not match.
// Throwing for real shows that each base is reachable. EXPECT_THROW catches by reference, so the
// protected copy constructors are no obstacle.
TEST(MessageException, CaughtAsEveryBase) {
    const char* const identifier = "component:area:Class:Condition";
    auto raise = [&] { throw MessageException(identifier, "a", "b", "c", "d"); };
    EXPECT_THROW(raise(), MessageException);
    EXPECT_THROW(raise(), AttributedException);
    EXPECT_THROW(raise(), Exception);
    EXPECT_THROW(raise(), std::exception);
}

TEST(MessageException, KeepsIdentifierPointerAndArguments) {
    const char* const identifier = "component:area:Class:Condition";
    // The empty argument sits between filled ones, so an implementation that dropped it would move
    // "four" to index 2 and fail.
    const MessageException original(identifier, "one", "two", "", "four");
    const MessageException copy(original);  // shares the argument block
    // The list holds pointers because an initializer list of exceptions would copy both, and the
    // checks would then run on those copies.
    for (const MessageException* e : {&original, &copy}) {
        EXPECT_EQ(e->identifier(), identifier);
        EXPECT_STREQ(e->what(), identifier);
        EXPECT_EQ(e->argument(0), "one");
        EXPECT_EQ(e->argument(1), "two");
        EXPECT_EQ(e->argument(2), "");
        EXPECT_EQ(e->argument(3), "four");
        // Valid indices are 0 to 3, so 4 is the first one outside.
        EXPECT_THROW(e->argument(4), std::out_of_range);
        // EXPECT_THROW checks only the type, so the call is repeated to read the text. This block
        // would pass silently if nothing were thrown; the check above covers that case.
        try {
            (void)e->argument(4);
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "vantor::MessageException::argument: index out of range");
        }
    }
}

// Assignment is public API that nothing in the library calls: a handler may
// keep the last exception it caught.
TEST(MessageException, AssignmentTakesTheSourcesIdentifierAndArguments) {
    const char* const first = "component:area:Class:First";
    const char* const second = "component:area:Class:Second";
    // All four arguments start non-empty, so an old "b" or "d" left behind would show at indices 1
    // and 3, where the source is empty.
    MessageException target(first, "a", "b", "c", "d");
    {
        const MessageException source(second, "one", "", "three", "");
        target = source;
    }  // the source is gone; the target's arguments must not have gone with it
    // Compares addresses: the target must hold the source's pointer, which stays valid because it
    // refers to a literal and not to storage of the source.
    EXPECT_EQ(target.identifier(), second);
    EXPECT_STREQ(target.what(), second);
    EXPECT_EQ(target.argument(0), "one");
    EXPECT_EQ(target.argument(1), "");
    EXPECT_EQ(target.argument(2), "three");
    EXPECT_EQ(target.argument(3), "");
}

TEST(MessageIdentifiers, TextsAreExactAndDistinct) {
    // Pins each constant to its literal text, so renaming a constant is harmless while editing its
    // string fails here. A new identifier is covered only once it has a row.
    const std::pair<const char*, const char*> table[] = {
        {id::kFixedVectorInconsistentSize, "simulation_base:types:FixedVector:InconsistentSize"},
        {id::kSparsityPatternColumnIndexVectorInconsistentLength,
         "simulation_base:types:SparsityPattern:ColumnIndexVectorInconsistentLength"},
        {id::kSparsityPatternRowIndexVectorTooLong,
         "simulation_base:types:SparsityPattern:RowIndexVectorTooLong"},
        {id::kSparsityPatternColumnIndexNotStartingWithZero,
         "simulation_base:types:SparsityPattern:ColumnIndexNotStartingWithZero"},
        {id::kSparsityPatternColumnIndexDecreasingOrder,
         "simulation_base:types:SparsityPattern:ColumnIndexDecreasingOrder"},
        {id::kSparsityPatternColumnIndexTooLarge,
         "simulation_base:types:SparsityPattern:ColumnIndexTooLarge"},
        {id::kSparsityPatternRowIndexInvalid,
         "simulation_base:types:SparsityPattern:RowIndexInvalid"},
        {id::kSparsityPatternRowIndexNotIncreasingOrder,
         "simulation_base:types:SparsityPattern:RowIndexNotIncreasingOrder"},
        {id::kSparsityPatternInconsistentDimensions,
         "simulation_base:types:SparsityPattern:InconsistentDimensions"},
        {id::kSparsityPatternCoordinateVectorsInconsistentLength,
         "simulation_base:types:SparsityPattern:CoordinateVectorsInconsistentLength"},
        {id::kSparsityPatternColumnIndexInvalid,
         "simulation_base:types:SparsityPattern:ColumnIndexInvalid"},
        {id::kTspanTimePointsTooFew, "simulation_base:types:Tspan:TimePointsTooFew"},
        {id::kTspanTimePointsNotUnique, "simulation_base:types:Tspan:TimePointsNotUnique"},
        {id::kTspanTimePointsNotMonotonic, "simulation_base:types:Tspan:TimePointsNotMonotonic"},
    };
    // Holds std::string so that duplicates are found by content; a set of char pointers would
    // compare addresses and could miss two equal texts.
    std::set<std::string> seen;
    for (const auto& [constant, text] : table) {
        EXPECT_STREQ(constant, text);
        // insert reports false in second when the text is already present. This catches two
        // constants with the same text, which would each pass the comparison above if their rows
        // repeated it too.
        EXPECT_TRUE(seen.insert(constant).second) << constant;
    }
}

TEST(ThrowInconsistentSizeException, ThrowsItsIdentifierWithEmptyArguments) {
    EXPECT_THROWS_MESSAGE(simulation_base::throwInconsistentSizeException(),
                          id::kFixedVectorInconsistentSize);
}

TEST(OutOfMemoryException, CaughtAsEveryAdvertisedType) {
    using Wrapped = boost::exception_detail::clone_impl<vantor::bad_alloc_impl>;
    // A throw expression throws the static type of its operand, so the return type of this
    // function decides which handlers match. decltype only inspects the call and does not run it.
    static_assert(std::is_same_v<decltype(vantor::bad_alloc()), Wrapped>);
    EXPECT_THROW(throw vantor::bad_alloc(), Wrapped);
    EXPECT_THROW(throw vantor::bad_alloc(), vantor::bad_alloc_impl);
    EXPECT_THROW(throw vantor::bad_alloc(), std::bad_alloc);
    EXPECT_THROW(throw vantor::bad_alloc(), std::exception);
    EXPECT_THROW(throw vantor::bad_alloc(), boost::exception_detail::clone_base);
}

TEST(AlignedHeap, DefaultHeapAlignsAndReturnsNullWhenExhausted) {
    // No TestHeap is alive in this test, so this is the heap used when nothing has been
    // substituted.
    vantor::aligned_heap* heap = vantor::aligned_heap::get_instance();
    ASSERT_NE(heap, nullptr);
    // 0 bytes too: a host may ask for an empty block and must get a block it
    // can release, not the null that means exhaustion.
    for (std::size_t bytes : {0u, 1u, 24u, 64u, 1000u}) {
        void* block = heap->allocate(bytes);
        // Stops the test on null, because the memset below would write through the pointer.
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % vantor::aligned_heap::alignment, 0u);
        // Writes every byte that was requested, so a block shorter than asked is overrun here,
        // where a memory checker can notice. With 0 bytes nothing is written.
        std::memset(block, 0xA5, bytes);
        heap->release(block);
    }
    // A petabyte is far beyond this machine: the heap answers null, never throws.
    EXPECT_EQ(heap->allocate(std::size_t{1} << 50), nullptr);
}

// The exchange is exercised through TestHeap: constructing it puts it in place as the current
// instance, and leaving the scope must bring the earlier one back.
TEST(AlignedHeap, SetInstanceReturnsThePreviousHeap) {
    vantor::aligned_heap* const original = vantor::aligned_heap::get_instance();
    {
        simulation_base::testing::TestHeap heap;
        EXPECT_EQ(vantor::aligned_heap::get_instance(), &heap);
    }
    // Without this restoration the current instance would point to a destroyed stack object, and
    // later allocations in the same process would use it.
    EXPECT_EQ(vantor::aligned_heap::get_instance(), original);
}

}  // namespace
