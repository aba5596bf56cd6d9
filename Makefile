# The two commands of the README: `make run` builds and starts Dunra, `make test` builds and
# runs every test suite. Both install what is missing first.
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps build run test test-unit test-asan bench clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)

run: build
	@scripts/run-dunra $(BUILD)/dunra

test: build
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUNRA_SANITIZE=ON -DDUNRA_UNIT_ONLY=ON >/dev/null
	@cmake --build $(ASAN_BUILD)
	@cd $(BUILD) && ctest --output-on-failure -j4 -L unit
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j4 -L unit
	@cd $(BUILD) && ctest --output-on-failure -L desktop
	@cd $(BUILD) && ctest --output-on-failure -L pages

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
