# The two commands of the README: `make run` builds and starts Dunra, `make test` builds and
# runs every test suite. Both install what is missing first.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 10
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# What `build` installs and builds: the program alone (run), or with its tests (test).
DEPS ?= run
TESTS ?= OFF

.PHONY: deps build build-tests run deb test fuzz bench clean

deps:
	@scripts/install-deps $(DEPS)

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DDUNRA_TESTS=$(TESTS) >/dev/null
	@cmake --build $(BUILD)

run: build
	@scripts/run-dunra $(BUILD)/dunra

# build/dunra_<version>_<arch>.deb
deb:
	@$(MAKE) --no-print-directory build DEPS=deb
	@cmake --build $(BUILD) --target deb

build-tests:
	@$(MAKE) --no-print-directory build DEPS=test TESTS=ON

test: build-tests
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUNRA_SANITIZE=ON -DDUNRA_UNIT_ONLY=ON >/dev/null
	@cmake --build $(ASAN_BUILD)
	@cd $(BUILD) && ctest --output-on-failure -j4 -L unit
	@# One process for the whole suite: a process per test would pay the sanitizers' start 450 times.
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 timeout 1200 ./unit_tests --gtest_brief=1
	@$(MAKE) --no-print-directory fuzz
	@cd $(BUILD) && ctest --output-on-failure -L desktop
	@cd $(BUILD) && ctest --output-on-failure -L pages

# The readers of outside input under libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# FUZZ_SECONDS each (about two minutes in all: keep it so when adding a harness).
fuzz:
	@scripts/install-deps test
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNRA_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16 >/dev/null
	@cmake --build $(FUZZ_BUILD)
	@scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The figures of docs/performance.md; the benchmarks of the real program run on the test desktop
# (the road from the key's release to the text in both of its sessions).
bench: build-tests
	@for b in $(BUILD)/bench_*; do \
	  echo "== $$b"; \
	  case $$b in \
	    *bench_desktop) scripts/test-desktop $$b ;; \
	    *bench_release_to_text) scripts/test-desktop $$b && scripts/test-desktop --sway $$b ;; \
	    *) $$b ;; \
	  esac || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
