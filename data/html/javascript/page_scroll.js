<div id="pagescroll" class="pagescrolltext"></div><script>
var wcontent = [];
(******REPLACE_PAGESCROLL******)
(function () {
  var box = document.getElementById('pagescroll');
  var lines = wcontent.filter(function (line) { return line; });
  var n = 0;
  function next() {
    if (!lines.length) return;
    box.innerHTML = lines[n % lines.length];
    n++;
  }
  next();
  setInterval(next, 5000);
})();
</script>
