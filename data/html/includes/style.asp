<!DOCTYPE html>
<html><head><meta charset="utf-8">
