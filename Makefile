# The two commands a new user needs: `make run` and `make test`.
PRESET ?= debug
BUILD_DIR := build
HOME_DIR ?= $(CURDIR)/var/home
PORT ?= 8080
JOBS ?= $(shell nproc)

.PHONY: all bootstrap configure build run test clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@test -f $(BUILD_DIR)/build.ninja || cmake --preset $(PRESET)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@mkdir -p $(HOME_DIR)
	$(BUILD_DIR)/bin/kvohost --home $(HOME_DIR) --port $(PORT)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

clean:
	rm -rf $(BUILD_DIR)
