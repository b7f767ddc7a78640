# The two commands a new user needs: `make run` and `make test`.
PRESET ?= default
# The default preset builds into build/, every other preset into build-<preset>/.
BUILD_DIR := $(if $(filter default,$(PRESET)),build,build-$(PRESET))
HOME_DIR ?= $(CURDIR)/var/home
PORT ?= 8080
# The address kvohost listens on: 127.0.0.1 is this computer alone; 0.0.0.0
# (every address) lets a phone or another computer of the house in.
BIND ?= 127.0.0.1
# Where this computer opens the site: the bound address, or its own loopback
# one when bound to every address.
OPEN_HOST := $(if $(filter 0.0.0.0 ::,$(BIND)),127.0.0.1,$(BIND))
JOBS ?= $(shell nproc)

.PHONY: all bootstrap configure build run test clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@test -f $(BUILD_DIR)/build.ninja || cmake --preset $(PRESET)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# A new host folder becomes the demo house (a few albums, playlists, covers,
# the album picker, a Winamp stand-in and a browser-mode media player).
run: build
	@mkdir -p $(HOME_DIR)
	@echo "Once kvohost says it is listening, open on this computer:"
	@echo "  music interface  http://$(OPEN_HOST):$(PORT)/kvoMusic/kvoMusic.asp"
	@echo "  setup            http://$(OPEN_HOST):$(PORT)/kvoMusic/setup"
	@echo "  album picker     http://$(OPEN_HOST):$(PORT)/kvoMusic/AlbumPicker/AlbumPicker0.asp"
	$(BUILD_DIR)/bin/kvohost --demo --home $(HOME_DIR) --port $(PORT) --bind $(BIND)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

clean:
	rm -rf $(BUILD_DIR)
