# make            build into build/ (the programs are build/tabulon and build/tabulon-check)
# make run        build and open the bundled sample tables (ARGS=... for other arguments)
# make test       build and run every test, also under AddressSanitizer and UBSan
# make bench      build and run the benchmarks
# make fuzz       build the fuzz targets with clang and run each for a while
# make stress     the record functions and the Delete pass on tables of 1,000,000 and
#                 2,000,000 records, another program appending and random kills (ROUNDS=3)
# make install    install both programs and their manual pages (PREFIX=/usr/local)

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
PREFIX     ?= /usr/local
ARGS       ?= examples
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
ROUNDS     ?= 3

BUILD_DEBS = cmake ninja-build g++ libncurses-dev
TEST_DEBS  = libgtest-dev tmux python3 python3-dbf python3-dbfread python3-gdal libxbase64-dev shapelib gdal-bin clang libclang-rt-14-dev \
             libdbd-xbase-perl g++-multilib
BENCH_DEBS = libbenchmark-dev gdal-bin ripgrep

.PHONY: all build run test bench fuzz stress install deps-build deps-test deps-bench clean

all: build

deps-build:
	@tools/ensure-debs $(BUILD_DEBS)
deps-test:
	@tools/ensure-debs $(BUILD_DEBS) $(TEST_DEBS)
deps-bench:
	@tools/ensure-debs $(BUILD_DEBS) $(BENCH_DEBS)

build: deps-build
	cmake -S . -B $(BUILD) -G Ninja -DTABULON_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target tabulon tabulon-check

run: build
	$(BUILD)/tabulon $(ARGS)

test: deps-test
	cmake -S . -B $(BUILD) -G Ninja -DTABULON_TESTS=ON -DTABULON_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DTABULON_TESTS=ON -DTABULON_WERROR=ON \
	  -DTABULON_SANITIZE=ON -DTABULON_TERMINAL_TESTS=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DTABULON_TESTS=OFF -DTABULON_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS)

fuzz: deps-test
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DTABULON_TESTS=OFF -DTABULON_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	tools/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: deps-bench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABULON_TESTS=OFF -DTABULON_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/bench/tabulon_bench

stress: deps-test
	cmake -S . -B $(BUILD) -G Ninja -DTABULON_TESTS=ON -DTABULON_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS) --target tabulon_stress
	$(BUILD)/tests/crash/tabulon_stress $(ROUNDS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
